// app_import.cpp - the shell's side of importing files into a scene.
//
// The import road (document/ft_import) picks the importer; this file gives
// it the drawing to fill and the user to ask: the target drawing of the
// scene being edited (made when missing), the page height, the modal
// encoding dialog IMPORT_CONFIRM of "import.vr", questions and notices
// through the shell's message boxes, text and link objects built with the
// drawing model's constructors, the busy cursor and Stop button, and the
// modified mark.  It also registers the picture importer: pictures are
// read by the raster library and placed as a rectangle filled with the
// picture.
//
// Invariants: every object made here is either in the target drawing or
// destroyed; a failed step leaves the drawing as it was.  Link records are
// host data that objects never free: the shell keeps each one it made and
// frees them all at shut-down.
#include "shell/app_import.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/exit.h"
#include "core/ll2.h"
#include "document/ft_import.h"
#include "document/pres_model.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "kit/glx_window_owner.h"
#include "psinterp/ps_core.h"
#include "raster/pmap.h"
#include "raster/raster.h"
#include "shell/app_busy.h"
#include "shell/app_msg.h"
#include "shell/app_status.h"
#include "shell/app_windows.h"
#include "text/txt_record.h"

namespace {

// ---- the target -------------------------------------------------------------------------

Scene* scene_master(Presentation* p) {
    return p && p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
}

void page_size(Presentation* p, float* w, float* h) {
    const PageLayout* page = p && p->style && p->style->sheet && p->style->sheet->page ? p->style->sheet->page
                                                                                      : (p ? &p->page : nullptr);
    *w = page && page->width > 0 ? page->width : 792.0f;
    *h = page && page->height > 0 ? page->height : 612.0f;
}

// The scene that receives imported objects; a presentation without scenes
// gets a first one (with an undo entry), made current.
Scene* target_scene(Presentation* p) {
    if (!p) return nullptr;
    if (p->view_words[0] == 1)
        if (Scene* m = scene_master(p)) return m;
    if (Scene* s = pres_CurrentScene(p)) return s;
    Scene* s = pres_SceneNew(p, 0);
    if (!s) {
        app_ShellNotice("MEM1000", nullptr, 0);
        return nullptr;
    }
    if (pres_InsertScene(s, p, 1, 1) != 0) {
        pres_SceneDestroy(s);
        app_ShellNotice("MEM1000", nullptr, 0);
        return nullptr;
    }
    pres_SetCurrentScene(p, s);
    app_SceneRefresh(p, s);
    return s;
}

Vrect* host_target() { return app_ImportTarget(pres_Current()); }

double host_page_height() {
    float w, h;
    page_size(pres_Current(), &w, &h);
    return h;
}

// ---- the encoding dialog ----------------------------------------------------------------

GlxConfirm* g_dialog = nullptr;
int g_confirmed = 0;
int g_running = 0;

void stop_dialog(int confirmed) {
    g_confirmed = confirmed;
    if (g_running) glx_EventLoopStop();
}
int dialog_apply(GlxDialog*, GlxDialogItem*, void*) {
    stop_dialog(1);
    return 1;
}
int dialog_cancel(GlxDialog*, GlxDialogItem*, void*) {
    stop_dialog(0);
    return 1;
}
int dialog_close_box(GlxWindow* w, void*) {
    stop_dialog(0);
    glx_DialogClose(reinterpret_cast<GlxDialog*>(w));
    return 0;
}

void dialog_shutdown(void*) {
    if (g_dialog) glx_ObjectDestroy(&g_dialog->dialog.window.object);
    g_dialog = nullptr;
}

// Loaded on first use and kept for the process.  The resource holds only
// the label and the list, so the standard OK and Cancel row stays shown.
GlxConfirm* load_dialog() {
    if (g_dialog) return g_dialog;
    GlxResId root = glx_ResOpenFile("import.vr");
    if (!root) {
        vr_Printf("import: import.vr cannot be opened\n");
        return nullptr;
    }
    GlxObject* o = nullptr;
    glx_Guard([&] { o = glx_ObjectLoad(root, glx_InternTag("IMPORT_CONFIRM")); });
    glx_ResCloseFile(root);
    if (!o || !glx_ObjectIsA(o, glx_ConfirmClass)) {
        if (o) glx_ObjectDestroy(o);
        vr_Printf("import: IMPORT_CONFIRM missing from import.vr\n");
        return nullptr;
    }
    g_dialog = reinterpret_cast<GlxConfirm*>(o);
    glx_ConfirmSetApply(g_dialog, dialog_apply);
    glx_ConfirmSetCancel(g_dialog, dialog_cancel);
    glx_WindowSetCloseHook(&g_dialog->dialog.window, dialog_close_box, nullptr);
    static bool registered = false;
    if (!registered) {
        registered = true;
        exit_register(dialog_shutdown, nullptr);
    }
    return g_dialog;
}

int host_confirm_encoding(char* name, size_t size) {
    if (!name || size == 0) return 0;
    name[0] = 0;
    GlxConfirm* c = load_dialog();
    if (!c || g_running) return 0;      // one run at a time
    g_confirmed = 0;
    // Above the window it is asked from, the notebook too.
    glx_WindowOpenAboveTopmost(&c->dialog.window);
    g_running++;
    glx_EventLoopRun();
    g_running--;
    if (glx_WindowIsOpen(&c->dialog.window)) glx_DialogClose(&c->dialog);
    if (!g_confirmed) return 0;
    GlxDialogItem* list = glx_DialogFindItemNamed(&c->dialog, "IMPORT_ENCODING");
    if (!list) return 0;
    long row = glx_ItemGetValue(list);
    GlxChar* chosen = glx_ListGetString(list, int(row));
    if (!chosen) return 0;
    char* native = glx_StringToNative(chosen);
    glx_StringFree(chosen);
    if (native) std::snprintf(name, size, "%s", native);
    glx_MemFree(native);
    return 1;
}

// ---- questions, notices, progress, modified mark -------------------------------------

int host_ask(const char* tag) { return msg_AskWait(app_ShellNoticeObject(), tag, 1); }
void host_notice(const char* tag) { msg_NoticeWait(app_ShellNoticeObject(), tag); }
// The tag's text with the detail after it ("undefined: foo").
void host_notice_detail(const char* tag, const char* detail) {
    GlxChar* text = glx_StringTryFromNative(detail);
    if (!text) {
        host_notice(tag);
        return;
    }
    msg_NoticePostWait(app_ShellNoticeObject(), tag, text);
    glx_StringFree(text);
}

// While a file is read or an EPS file runs, Stop (and a request to end
// the program) is looked at about once a frame: the interpreter asks at
// its reads and every few thousand operations, and a "no" ends its run.
std::chrono::steady_clock::time_point s_next_look;
int import_go_on(PsStream*) {
    auto now = std::chrono::steady_clock::now();
    if (now < s_next_look) return 1;
    s_next_look = now + std::chrono::microseconds(16667);
    return app_StopRequested() ? 0 : 1;
}

void host_progress_begin(long) {
    Presentation* p = pres_Current();
    app_StopReset(p);
    app_BusyBegin();
    app_TransferBegin(p);
    s_next_look = std::chrono::steady_clock::time_point{};
    ps_ReadAbortHook = import_go_on;
}
int host_progress_end() {
    ps_ReadAbortHook = nullptr;
    app_TransferEnd(pres_Current());
    app_BusyEnd();
    int stopped = app_StopRequested();
    app_StopReset(pres_Current());
    return stopped;
}

void host_mark_modified() {
    Presentation* p = pres_Current();
    if (!p) return;
    p->modified = 1;
    p->changed = 1;
    // The views show what came in; the selection stays the imported
    // object's (a scene refresh would select the scene's background).
    if (Scene* s = target_scene(p); s && s->drawing) {
        float shown[4];
        if (ve_VisibleRect(s->drawing, shown) == 0) ve_InvalidateRect(s->drawing, shown);
        vr_repaint_views(s->drawing);
    }
}

// ---- objects ----------------------------------------------------------------------------------

PathRecord* rect_path(float x0, float y0, float x1, float y1) {
    PathRecord* p = path_New(5);
    if (!p) return nullptr;
    if (path_AddElement(p, PATH_MOVETO, double(x0), double(y0)) != 0 ||
        path_AddElement(p, PATH_LINETO, double(x1), double(y0)) != 0 ||
        path_AddElement(p, PATH_LINETO, double(x1), double(y1)) != 0 ||
        path_AddElement(p, PATH_LINETO, double(x0), double(y1)) != 0 ||
        path_AddElement(p, PATH_CLOSEPATH) != 0) {
        path_Free(p);
        return nullptr;
    }
    return p;
}

// Puts the object in front of the drawing; on failure it is destroyed.
// In a drawing open in the editor the imported object becomes the
// selection, its handles shown at once (the earlier selection's go).
int add_in_front(Vrect* v, DrawObject* o) {
    const bool edited = ve_State(v) != nullptr;
    if (edited) sel_list_update(v, 1);
    Ll2List* one = ll2_create();
    if (!one || !ll2_insert(one, nullptr, o) || vr_AddObjects(v, one, 1) != 0) {
        if (one) ll2_destroy(one, nullptr, nullptr);
        ob_Destroy(o);
        return -1;
    }
    ll2_destroy(one, nullptr, nullptr);
    if (edited) {
        ve_RepaintObject(v, o);
        ve_SelectObject(v, o, 1, 1);
    }
    return 0;
}

// An EPS file's group, placed in front by the drawing import (the
// drawing's last object): the selection, as an imported picture is.
void host_placed(Vrect* v) {
    DrawObject* o = v && v->objects && v->objects->tail ? static_cast<DrawObject*>(v->objects->tail->data) : nullptr;
    if (!o || !ve_State(v)) return;
    sel_list_update(v, 1);
    ve_RepaintObject(v, o);
    ve_SelectObject(v, o, 1, 1);
}

int report_text_failure() {
    vr_Printf("qve vr: in %s at %d, %s\n", "import", __LINE__, "problem creating doc object!");
    return -1;
}

int host_add_text(Vrect* v, const GlxChar* text) {
    if (!v || !text) return -1;
    TextRecord* t = txt_New();
    if (!t) return report_text_failure();
    if (text[0] && txt_InsertString(t, 0, text, 0, 2) < 0) {
        txt_Free(t);
        return report_text_failure();
    }
    PathRecord* frame = rect_path(72, 72, 576, 288);
    const float origin[2] = {72, 72};
    DrawObject* o = frame ? ob_doc_New(t, origin, frame, v->attrs, v->obm) : nullptr;
    if (!o) {
        path_Free(frame);
        txt_Free(t);
        return report_text_failure();
    }
    if (ob_SetAttrs(o, int(AT_LINE_KIND), int(PAINT_HOLLOW), int(AT_FILL_KIND), int(PAINT_HOLLOW), 0) < 0) {
        ob_Destroy(o);
        return report_text_failure();
    }
    if (auto* d = static_cast<DocKindData*>(o->kind_data)) d->doc_flags |= 0x04 | 0x10;
    return add_in_front(v, o);
}

// A kind-11 link to the file; held by nobody yet (the object takes it).
LinkRecord* link_new(const char* path) {
    LinkRecord* r = link_New(LINK_TARGET);
    GlxChar* url = r ? glx_StringTryFromNative(path) : nullptr;
    if (!url) {
        link_Free(r);
        return nullptr;
    }
    glx_StringFree(r->url);
    r->url = url;
    return r;
}

int host_add_link(Vrect* v, const char* path) {
    if (!v || !path) return -1;
    PathRecord* square = rect_path(72, 72, 108, 108);
    DrawObject* o = square ? ob_path_New(square, v->attrs, v->obm) : nullptr;
    if (!o) {
        path_Free(square);
        return -1;
    }
    // A file link has no picture of its own: the square is hollow and
    // takes clicks on its whole area.
    LinkRecord* rec = link_new(path);
    if (!rec || ob_SetAttrsDeep(o, int(AT_FILL_KIND), int(PAINT_HOLLOW), int(AT_AREA), 1, 0) < 0) {
        link_Free(rec);
        ob_Destroy(o);
        return -1;
    }
    // The object holds the record from now on (through the editor's
    // host-data hooks; it is freed with its last holder).
    ob_SetHostData(o, rec);
    return add_in_front(v, o);
}

// ---- pictures -----------------------------------------------------------------------------

void* pic_read(const char* path, long pos) { return raster_ImportFileAt(path, pos); }

void pic_free(void* picture) { pmap_Free(static_cast<pmap*>(picture)); }

// The picture library's limits: pictures larger than this on a side or in
// all are refused (the system's own policy allows 128 million pixels).
constexpr uint64_t kMaxSide = 32767, kMaxPixels = uint64_t(128) << 20;

uint32_t be16(const unsigned char* b) { return uint32_t(b[0]) << 8 | b[1]; }
uint32_t be32(const unsigned char* b) { return be16(b) << 16 | be16(b + 2); }
uint32_t le16(const unsigned char* b) { return uint32_t(b[1]) << 8 | b[0]; }
uint32_t le32(const unsigned char* b) { return le16(b + 2) << 16 | le16(b); }

// The size a picture's header states, for the formats whose header says
// it plainly; false when it does not.
bool stated_size(const char* format, const unsigned char* b, size_t n, uint64_t* w, uint64_t* h) {
    if (!std::strcmp(format, "GIF") && n >= 10) {
        *w = le16(b + 6);
        *h = le16(b + 8);
        return true;
    }
    if (!std::strcmp(format, "BMP") && n >= 26) {
        *w = le32(b + 18);
        int32_t rows = int32_t(le32(b + 22));
        *h = rows < 0 ? uint64_t(-int64_t(rows)) : uint64_t(rows);
        return true;
    }
    if (!std::strcmp(format, "SUN") && n >= 12) {
        *w = be32(b + 4);
        *h = be32(b + 8);
        return true;
    }
    if (!std::strcmp(format, "JPEG")) {
        // The frame header (a SOF marker other than DHT, JPG and DAC).
        size_t i = 2;
        while (i + 9 < n && b[i] == 0xFF) {
            unsigned m = b[i + 1];
            if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
                *h = be16(b + i + 5);
                *w = be16(b + i + 7);
                return true;
            }
            i += 2 + be16(b + i + 2);
        }
    }
    return false;
}

// Why a picture the reader failed on cannot be read: too large for the
// picture library (its header says so), or damaged; null when the bytes
// are no picture of a kind the reader knows, or read as text (a text that
// happens to start like a picture goes on to the text importer).
const char* pic_why_unreadable(const char* path, long pos) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return nullptr;
    char format[16] = {0};
    unsigned char head[65536];
    size_t n = 0;
    if (pos <= 0 || std::fseek(f, pos, SEEK_SET) == 0) {
        picture_sniff_format(f, format);
        if (!format[0] && pmap_IsSunRaster(f)) std::snprintf(format, sizeof format, "SUN");
        n = std::fread(head, 1, sizeof head, f);
    }
    std::fclose(f);
    if (!format[0] || n == 0 || ft_ReadsAsText(head, n < 4096 ? n : 4096)) return nullptr;
    uint64_t w = 0, h = 0;
    if (stated_size(format, head, n, &w, &h) && (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels))
        return "IMPORT1004";
    return "IMPORT1005";
}

// A rectangle at (72, 72) of the picture's size in points, filled with the
// picture stretched over it and without an outline.  The object keeps a
// copy; on success the picture itself is freed here.
int pic_place(Vrect* v, void* picture) {
    auto* pm = static_cast<pmap*>(picture);
    if (!v || !pm || pm->width <= 0 || pm->height <= 0) return -1;
    PathRecord* rect = rect_path(72, 72, 72 + float(pm->width), 72 + float(pm->height));
    DrawObject* o = rect ? ob_path_New(rect, v->attrs, v->obm) : nullptr;
    if (!o) {
        path_Free(rect);
        return -1;
    }
    ImageFill fill{};
    fill.mode = 0;
    fill.raster = pm;
    if (ob_SetAttrs(o, int(AT_LINE_WIDTH), 0.0, int(AT_LINE_JOIN), 0, int(AT_ARROW_FLAGS), 0,
                    int(AT_LINE_KIND), int(PAINT_HOLLOW), int(AT_IMAGE_FILL), &fill, int(AT_CONV_QUALITY), 1,
                    int(AT_SCALE_QUALITY), 549, 0) < 0) {
        ob_Destroy(o);
        return -1;
    }
    if (add_in_front(v, o) != 0) return -1;
    pmap_Free(pm);
    return 0;
}

const FtImportHost kHost = {
    .target_drawing = host_target,
    .page_height = host_page_height,
    .confirm_encoding = host_confirm_encoding,
    .ask = host_ask,
    .notice = host_notice,
    .notice_detail = host_notice_detail,
    .add_text = host_add_text,
    .add_link = host_add_link,
    .progress_begin = host_progress_begin,
    .progress_end = host_progress_end,
    .mark_modified = host_mark_modified,
    .placed = host_placed,
};

const FtPictureHooks kPictures = {
    .read_picture = pic_read,
    .place_picture = pic_place,
    .free_picture = pic_free,
    .why_unreadable = pic_why_unreadable,
};

}  // namespace

Vrect* app_ImportTarget(Presentation* p) {
    Scene* s = target_scene(p);
    if (!s) return nullptr;
    if (!s->drawing) {
        Vrect* v = vr_New(nullptr);
        if (!v) return nullptr;
        float w, h;
        page_size(p, &w, &h);
        vr_SetPageSize(v, w, h);
        s->drawing = v;
    }
    return s->drawing;
}

GlxDialog* app_ImportDialog() { return g_dialog ? &g_dialog->dialog : nullptr; }

void app_ImportInit() {
    ft_SetImportHost(&kHost);
    ft_SetPictureHooks(&kPictures);
}
