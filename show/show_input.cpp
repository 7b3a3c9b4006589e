// show_input.cpp - what reaches the show window: keys, buttons and pointer
// motion; the linked object under the pointer with its highlight while
// pressed; link actions; following typed texts, addresses and mail; the
// transfer display of web fetches.
//
// Addresses whose scheme runs script (javascript:, vbscript:, livescript:,
// mocha:, script:) are refused wherever a link or a typed text would
// follow them.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/dbg.h"
#include "core/ll2.h"
#include "core/rlist.h"
#include "document/ft_path.h"
#include "document/pres_hooks.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/dr_render.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_records.h"
#include "editor/ve_select.h"
#include "kit/glx_mem.h"
#include "show/show_state.h"
#include "views/tool_link.h"
#include "web/ht_fwriter.h"
#include "web/web_prompt.h"
#include "web/www_fetch.h"

namespace {
const ShowAppHooks* hooks() { return show_AppHooks(); }

// When `target` is `root` or lies inside it: the outermost object on the way
// down that carries a link record (or the target itself, linked or not,
// as a sentinel: null when nothing on the way is linked); null otherwise.
bool contains(DrawObject* root, DrawObject* target) {
    if (root == target) return true;
    Ll2List* members = ob_Members(root);
    for (Ll2Node* n = members ? members->head : nullptr; n; n = n->next)
        if (contains(static_cast<DrawObject*>(n->data), target)) return true;
    return false;
}
DrawObject* outermost_linked(DrawObject* root, DrawObject* target) {
    if (!contains(root, target)) return nullptr;
    for (DrawObject* x = root;;) {
        if (ob_HostData(x)) return x;
        if (x == target) return nullptr;
        Ll2List* members = ob_Members(x);
        DrawObject* next = nullptr;
        for (Ll2Node* n = members ? members->head : nullptr; n && !next; n = n->next)
            if (contains(static_cast<DrawObject*>(n->data), target)) next = static_cast<DrawObject*>(n->data);
        if (!next) return nullptr;
        x = next;
    }
}

// The linked object of a drawing at a page point: the outermost enclosing
// group that carries a link record.  *opaque tells whether the point hit
// an object that hides what lies below it.
DrawObject* linked_at(Vrect* drawing, const float pt[2], float tol, int* hit, int* opaque) {
    *hit = 0;
    *opaque = 0;
    if (!drawing) return nullptr;
    DrawObject* o = ve_ObjectAt(drawing, pt, tol);
    if (!o) return nullptr;
    *hit = 1;
    int32_t fill = 0, area = 0;
    ob_GetAttr(o, int(AT_FILL_KIND), &fill, int(AT_AREA), &area, 0);
    *opaque = !(fill == PAINT_HOLLOW && area == 0);
    // The enclosing groups, outermost first: the members' parent words
    // are not kept by every road that builds a group, so the way down from
    // the drawing's own objects is searched.
    for (Ll2Node* n = drawing->objects ? drawing->objects->tail : nullptr; n; n = n->prev) {
        auto* top = static_cast<DrawObject*>(n->data);
        if (DrawObject* f = outermost_linked(top, o)) return f;
    }
    return ob_HostData(o) ? o : nullptr;
}

Vrect* master_drawing(ShowState* s) {
    Presentation* p = s->presentation;
    if (s->current && s->current->master_drawing) return s->current->master_drawing;
    if (p && p->style && p->style->sheet && p->style->sheet->scene_master) return p->style->sheet->scene_master->drawing;
    return nullptr;
}

DrawObject* object_at(ShowState* s, int x, int y) {
    if (!s->windowView || !s->current) return nullptr;
    const float* m = s->windowView->inverse;
    float pt[2] = {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
    float tol = std::fabs(4 * m[0] + 4 * m[2]);
    if (tol < 4) tol = 4;
    int hit = 0, opaque = 0;
    DrawObject* o = linked_at(s->current->drawing, pt, tol, &hit, &opaque);
    if (o) return o;
    if (hit && opaque) return nullptr;
    int h2 = 0, o2 = 0;
    return linked_at(master_drawing(s), pt, tol, &h2, &o2);
}

// Redraws a rectangle of viewA (device coordinates) and shows it.
void repaint(ShowState* s, const float box[4]) {
    if (!s->viewA || !s->viewA->device) return;
    // The scene is drawn whole into viewA (a click's cost), then shown.
    (void)box;
    if (!s->current || show_DrawSceneInto(s, s->current, s->viewA, QVE_DRAW_ALL | QVE_DRAW_PLAIN) != 0) return;
    DrawDevice* prev = dev_Current();
    dev_SetCurrent(s->windowView->device);
    show_PaintDraw(nullptr, dev_Image(s->viewA->device));
    dev_SetCurrent(prev);
}

void damage_of(ShowState* s, DrawObject* o, float out[4]) {
    float b[4] = {0, 0, 0, 0};
    ob_VisibleBounds(o, b);
    const float* m = s->viewA ? s->viewA->matrix : s->windowView->matrix;
    float xs[2] = {b[0], b[2]}, ys[2] = {b[1], b[3]};
    out[0] = out[1] = 1e30f;
    out[2] = out[3] = -1e30f;
    for (float x : xs)
        for (float y : ys) {
            float dx = m[0] * x + m[2] * y + m[4], dy = m[1] * x + m[3] * y + m[5];
            out[0] = std::fmin(out[0], dx);
            out[1] = std::fmin(out[1], dy);
            out[2] = std::fmax(out[2], dx);
            out[3] = std::fmax(out[3], dy);
        }
    out[0] -= 2;
    out[1] -= 2;
    out[2] += 2;
    out[3] += 2;
}

DrawObject* g_pressed_object = nullptr;   // borrowed for the press only

void press(ShowState* s, int x, int y) {
    s->pressed = nullptr;
    g_pressed_object = nullptr;
    DrawObject* o = object_at(s, x, y);
    if (!o) return;
    s->pressed = ob_HostData(o);
    g_pressed_object = o;
    float w = 0;
    int32_t kind = 0;
    ColorValue colour{};
    ob_GetAttr(o, int(AT_LINE_WIDTH), &w, int(AT_LINE_KIND), &kind, int(AT_LINE_COLOR), &colour, 0);
    float extra = std::fmax(w / 3, 3.0f);
    ColorValue shown = colour;
    if (kind == PAINT_HOLLOW) clr_SetRGB(&shown, 0, 0, 0);
    ob_SetAttrs(o, int(AT_LINE_WIDTH), double(w + extra), int(AT_LINE_COLOR), &shown, 0);
    damage_of(s, o, s->pressedDamage);
    repaint(s, s->pressedDamage);
    ob_SetAttrs(o, int(AT_LINE_WIDTH), double(w), 0);
    if (kind == PAINT_HOLLOW) ob_SetAttrs(o, int(AT_LINE_KIND), int(PAINT_HOLLOW), 0);
    else ob_SetAttrs(o, int(AT_LINE_COLOR), &colour, 0);
}

void release(ShowState* s) {
    LinkRecord* link = s->pressed;
    repaint(s, s->pressedDamage);
    s->pressed = nullptr;
    g_pressed_object = nullptr;
    Scene* to = show_DoAction(s, link, nullptr, SHOW_BY_CLICK);
    if (to && s->presentation) show_GoToScene(s, to);
}

void link_cursor(ShowState* s, int x, int y) {
    DrawObject* o = object_at(s, x, y);
    LinkRecord* link = o ? ob_HostData(o) : nullptr;
    // The cursor changes with what the status line says.
    int shown = hooks()->link_status ? hooks()->link_status(s->presentation, link) : 0;
    if (!shown) return;
    // In the browser's page the canvas has no pointer of its own: the
    // plug-in window shows the link cursor.
    if (s->pluginMode && !s->pluginDetached) {
        if (hooks()->plugin_link_cursor) {
            hooks()->plugin_link_cursor(0);
            if (link) hooks()->plugin_link_cursor(1);
        }
        return;
    }
    if (!s->windowView || !s->windowView->device) return;
    DrawDevice* d = s->windowView->device;
    if (s->cursorPushed) {
        dev_PopCursor(d);
        s->cursorPushed = 0;
    }
    if (link && dev_PushCursor(d, "link_cursor") == 0) s->cursorPushed = 1;
}

std::string native(const GlxChar* s) {
    if (!s) return "";
    char* n = glx_StringTryToNative(s);
    std::string out = n ? n : "";
    glx_MemFree(n);
    return out;
}

const char* mailto_of(const GlxChar* url) {
    static std::string keep;
    keep = native(url);
    if (keep.size() >= 7 && strncasecmp(keep.c_str(), "mailto:", 7) == 0) return keep.c_str() + 7;
    return nullptr;
}

// Opens a link target as a document, or in plug-in mode hands the address,
// resolved against the shown document, to the browser; script addresses
// are refused.
void open_target(ShowState* s, const GlxChar* link_url) {
    // The show's variables (the text the user typed, the document and the
    // scene) stand for their values in the address.  The result is a copy:
    // the link record goes with its presentation, and the document opened
    // in the viewer takes the shown one's place.
    show_ExportEnvironment();
    show_ExportInput(s->inArgText);
    show_ExportDocument(s->presentation, s->current);
    GlxChar* url = show_ExpandShowVariables(link_url);
    if (!url) return;
    if (show_IsScriptUrl(url)) {
        if (hooks()->notice) hooks()->notice("SHOW_SCRIPT_URL", url);
        glx_StringFree(url);
        return;
    }
    if (hooks()->busy_begin) hooks()->busy_begin();
    if (s->pluginMode) {
        // The browser gets the address resolved against the document.  It
        // hands the show a local copy of its document, though: an address
        // without a scheme resolved against that copy would name the copy,
        // not the page's document, so such an address goes to the browser
        // as it stands and the browser resolves it against the document's
        // own address.
        GlxChar* full = tool_LinkResolvePath(s->presentation, url);
        if (full && !ft_IsRemoteUrl(full) && !ft_IsUrl(url)) {
            glx_StringFree(full);
            full = nullptr;
        }
        if (hooks()->browser_url) hooks()->browser_url(full ? full : url);
        glx_StringFree(full);
    } else if (hooks()->open_document) {
        hooks()->open_document(url);
    }
    if (hooks()->busy_end) hooks()->busy_end();
    glx_StringFree(url);
}
}  // namespace

int show_IsScriptUrl(const GlxChar* url) {
    std::string u = native(url);
    size_t i = 0;
    while (i < u.size() && (u[i] == ' ' || u[i] == '\t')) i++;
    static const char* const kSchemes[] = {"javascript:", "vbscript:", "livescript:", "mocha:", "script:"};
    for (const char* k : kSchemes)
        if (strncasecmp(u.c_str() + i, k, std::strlen(k)) == 0) return 1;
    return 0;
}

LinkRecord* show_HitTest(ShowState* s, int x, int y, float damage[4]) {
    DrawObject* o = object_at(s, x, y);
    if (o && damage) damage_of(s, o, damage);
    return o ? ob_HostData(o) : nullptr;
}

void show_CursorOff(ShowState* s) {
    if (hooks()->link_status) hooks()->link_status(s->presentation, nullptr);
    if (s->pluginMode && hooks()->plugin_link_cursor) hooks()->plugin_link_cursor(0);
    if (s->cursorPushed && s->windowView && s->windowView->device) dev_PopCursor(s->windowView->device);
    s->cursorPushed = 0;
}

int show_WindowEvent(void* data, DeviceEvent* e, DrawDevice*) {
    ShowState* s = static_cast<ShowState*>(data);
    if (!s || !s->presentation || !e) return 0;
    int button = e->detail & 0xffffff;
    if (e->type == DEV_EV_KEY_UP && e->detail == SHOW_KEY_F3) {
        show_ShowPanel(s);
        return 0;
    }
    if (e->type == DEV_EV_KEY_DOWN && e->detail == SHOW_KEY_DELETE) {
        show_Stop(s);
        if (!s->presentation && hooks()->after_close) hooks()->after_close();
        return 0;
    }
    // Automatic play ignores every other event, the pointer's too.
    if (s->autoRunning) return 0;
    if (e->type == DEV_EV_MOTION) {
        link_cursor(s, e->x, e->y);
        return 0;
    }
    switch (e->type) {
    case DEV_EV_BUTTON_DOWN:
        if (button == 1) press(s, e->x, e->y);
        else if (button == 3) show_Next(s);
        else if (button == 2) show_Previous(s);
        break;
    case DEV_EV_BUTTON_UP:
        if (button == 1 && s->pressed) release(s);
        break;
    case DEV_EV_KEY_DOWN:
        switch (e->detail) {
        case SHOW_KEY_HOME: show_First(s); break;
        case SHOW_KEY_END: show_Last(s); break;
        case SHOW_KEY_PAGE_DOWN:
        case SHOW_KEY_TAB: show_Next(s); break;
        case SHOW_KEY_PAGE_UP: show_Previous(s); break;
        case SHOW_KEY_BACKSPACE: show_Back(s); break;
        default: break;
        }
        break;
    case DEV_EV_KEY_UP:
        if (e->detail == SHOW_KEY_F4 && s->pluginMode) {
            if (s->pluginDetached) show_Attach(s);
            else show_Detach(s);
        }
        break;
    default: break;
    }
    return 0;
}

Scene* show_DoAction(ShowState* s, LinkRecord* link, Scene* deflt, int byClick) {
    Presentation* p = s->presentation;
    if (!link || !p) return deflt;
    pres_SetCurrent(p);
    s->actionRunning = 1;
    s->actionByClick = byClick == SHOW_BY_CLICK;
    Scene* result = deflt;
    switch (link->kind) {
    case LINK_NEXT:
        result = pres_NextScene(p, s->current);
        if (!result && show_Continuous(p)) result = pres_FirstScene(p);
        break;
    case LINK_PREV:
        result = pres_PrevScene(p, s->current);
        if (!result && show_Continuous(p)) result = pres_LastScene(p);
        break;
    case LINK_FIRST: result = pres_FirstScene(p); break;
    case LINK_LAST: result = pres_LastScene(p); break;
    case LINK_CLOSE:
        s->actionRunning = 0;
        show_Stop(s);
        return nullptr;
    case LINK_GOTO: {
        Scene* x = pres_SceneById(p, link->scene_id);
        result = x;
        break;
    }
    case LINK_RETURN: result = s->other; break;
    case LINK_LAUNCH:
        show_RunProgramFrom(link->program, link->arguments, link->directory, byClick);
        break;
    case LINK_TARGET: {
        const char* address = mailto_of(link->url);
        if (address) {
            GlxChar* a = glx_StringTryFromNative(address);
            show_MailTo(p, a);
            glx_StringFree(a);
        } else {
            open_target(s, link->url);
        }
        if (s->presentation && s->presentation != p) result = s->presentation ? s->current : nullptr;
        break;
    }
    case LINK_RUN:
        show_SetAutomatic(s, 1);
        if (!result) result = s->current;
        break;
    case LINK_STOP:
        show_SetAutomatic(s, 0);
        if (!show_HideControl(p)) show_ShowPanel(s);
        break;
    default: break;
    }
    s->actionRunning = 0;
    return result;
}

void show_FollowLink(const GlxChar* text) {
    ShowState* s = show_State();
    if (!s->presentation) return;
    pres_SetCurrent(s->presentation);
    LinkRecord* action = show_SceneAction(s->current);
    if (action && show_LinkUsesInArg(action)) {
        glx_StringFree(s->inArgText);
        s->inArgText = text ? glx_StringTryDup(text) : nullptr;
        Scene* to = show_DoAction(s, action, nullptr, SHOW_BY_SHOW);
        glx_StringFree(s->inArgText);
        s->inArgText = nullptr;
        if (to && s->presentation) show_GoToScene(s, to);
        return;
    }
    if (const char* address = mailto_of(text)) {
        GlxChar* a = glx_StringTryFromNative(address);
        show_MailTo(s->presentation, a);
        glx_StringFree(a);
        return;
    }
    if (s->pluginMode) {
        open_target(s, text);
        return;
    }
    GlxChar* full = tool_LinkResolvePath(s->presentation, text);
    if (full) open_target(s, full);
    glx_StringFree(full);
}

int show_MailTo(Presentation* p, const GlxChar* address) {
    const ShowAppHooks* h = hooks();
    if (show_State()->pluginMode) {
        // The browser mails: it gets the mail address as a URL.
        GlxChar* tag = h->string ? h->string("MAIL_MAIL_TO") : nullptr;
        std::string url = (tag ? native(tag) : std::string("mailto:")) + native(address);
        glx_StringFree(tag);
        GlxChar* u = glx_StringTryFromNative(url.c_str());
        if (u && h->browser_url) h->browser_url(u);
        glx_StringFree(u);
        return 1;
    }
    GlxChar* enter = h->string ? h->string("MAIL_ENTER_MESSAGE") : nullptr;
    if (h->status_text) h->status_text(p, enter ? enter : u"");
    if (h->flush) h->flush();
    std::string prompt = native(enter);
    glx_StringFree(enter);
    char* message = web_prompt_input(prompt.c_str());
    if (h->status_revert) h->status_revert(p, 0);
    if (!message) return 0;
    int sent = www_send_mail(native(address).c_str(), message) ? 1 : 0;
    std::free(message);
    GlxChar* done = h->string ? h->string(sent ? "MAIL_MESSAGE_MAILED" : "MAIL_MESSAGE_ERROR") : nullptr;
    if (h->status_text) h->status_text(p, done ? done : u"");
    glx_StringFree(done);
    if (h->status_revert) h->status_revert(p, 4);
    return sent;
}

// ---- fetching ------------------------------------------------------------------------------------

namespace {
struct TransferState {
    ShowTransfer counters;
    Presentation* presentation;
    int remote;
    int busyLifted;
};
// The one transfer display (transfers do not nest).
TransferState g_transfer;

long now_seconds() { return long(std::time(nullptr)); }

// The text of a format tag with its arguments, in order (each directive of
// the format takes the next argument's text); without the tag, the
// arguments joined.
GlxChar* format_text(const char* tag, std::initializer_list<std::string> args) {
    const ShowAppHooks* h = hooks();
    GlxChar* format = h->string ? h->string(tag) : nullptr;
    std::vector<GlxChar*> owned;
    std::vector<const GlxChar*> shown;
    std::string joined;
    for (const std::string& a : args) {
        owned.push_back(glx_StringTryFromNative(a.c_str()));
        shown.push_back(owned.back());
        joined += (joined.empty() ? "" : " ") + a;
    }
    GlxChar* text = format ? pres_FillTemplate(format, shown.data(), int(shown.size()))
                           : glx_StringTryFromNative(joined.c_str());
    for (GlxChar* o : owned) glx_StringFree(o);
    glx_StringFree(format);
    return text;
}

int on_progress(int64_t total, int64_t bytes) {
    TransferState* t = &g_transfer;
    if (!show_TransferShouldUpdate(&t->counters, total, bytes, now_seconds())) return 0;
    const ShowAppHooks* h = hooks();
    GlxChar* text = total < 0 ? format_text("SS_URL_PROGRESS_FORMAT", {std::to_string(bytes)})
                              : format_text("SS_URL_PROGRESS_FORMAT2", {std::to_string(bytes), std::to_string(total),
                                                                        std::to_string(t->counters.lastPercent)});
    if (h->status_text) h->status_text(t->presentation, text);
    if (h->status_progress) h->status_progress(t->presentation, total < 0 ? 0 : t->counters.lastPercent);
    glx_StringFree(text);
    if (h->flush) h->flush();
    return h->stop_requested ? h->stop_requested(t->presentation) : 0;
}

int on_poll(int) {
    const ShowAppHooks* h = hooks();
    return h->stop_requested ? h->stop_requested(g_transfer.presentation) : 0;
}
}  // namespace

int show_TransferShouldUpdate(ShowTransfer* t, int64_t total, int64_t bytes, long now) {
    bool update = false;
    int percent = t->lastPercent;
    if (total < 0) {
        update = bytes - t->lastBytes >= 20000 || now - t->lastTime >= 3;
        percent = 0;
    } else if (total == 0) {
        update = t->lastPercent != 100;
        percent = 100;
    } else if (bytes >= total) {
        update = t->lastBytes != bytes;
        percent = 100;
    } else {
        percent = int(double(bytes) * 100.0 / total);
        if (now - t->lastTime >= 3) update = true;
        else if (total / 5 >= 20000) update = bytes - t->lastBytes >= 20000;
        else update = percent - t->lastPercent >= 20;
    }
    if (update) {
        t->lastBytes = bytes;
        t->lastPercent = percent;
        t->lastTime = now;
    }
    return update ? 1 : 0;
}

void show_UrlTransferBegin(WwwFetch* request, const GlxChar* url) {
    Presentation* p = pres_Current();
    g_transfer = TransferState{};
    g_transfer.presentation = p;
    if (!p) return;
    const ShowAppHooks* h = hooks();
    g_transfer.remote = ft_IsRemoteUrl(url);
    if (g_transfer.remote && request) {
        request->on_progress = on_progress;
        request->on_poll = on_poll;
        // The counters start at zero: a transfer's first news shows at once.
        g_transfer.counters = ShowTransfer{};
        // The wait cursor goes while the transfer shows its progress and
        // Stop; its levels come back at the end.
        int levels = h->busy_depth && h->busy_end ? h->busy_depth() : 0;
        for (int i = 0; i < levels; i++) h->busy_end();
        g_transfer.busyLifted = levels;
        if (h->transfer_begin) h->transfer_begin(p);
    }
    // A local transfer names the file by its local path.
    std::string where = native(url);
    if (!g_transfer.remote) {
        GlxChar* local = url ? ft_LocalPath(url) : nullptr;
        if (local) where = native(local);
        glx_StringFree(local);
    }
    GlxChar* shown =
        format_text(g_transfer.remote ? "SS_URL_TRANSFERRING_FORMAT" : "SS_URL_START_PROGRESS_FORMAT", {where});
    if (h->status_text) h->status_text(p, shown);
    if (h->status_progress) h->status_progress(p, 0);
    if (h->flush) h->flush();
    glx_StringFree(shown);
}

int show_UrlTransferEnd() {
    Presentation* p = g_transfer.presentation;
    if (!p) return 0;
    const ShowAppHooks* h = hooks();
    if (h->status_progress) h->status_progress(p, 0);
    int stopped = 0;
    if (g_transfer.remote) {
        stopped = h->stop_requested ? h->stop_requested(p) : 0;
        GlxChar* t = h->string ? h->string(stopped ? "TRANSFER_STOPPED_TITLE" : "TRANSFER_COMPLETE_TITLE") : nullptr;
        if (h->status_text) h->status_text(p, t ? t : u"");
        glx_StringFree(t);
        if (h->transfer_end) h->transfer_end(p);
    }
    if (h->flush) h->flush();
    if (h->status_revert) h->status_revert(p, 4);
    for (int i = 0; h->busy_begin && i < g_transfer.busyLifted; i++) h->busy_begin();
    g_transfer.busyLifted = 0;
    g_transfer.presentation = nullptr;
    return stopped;
}

int show_FetchUrl(const GlxChar* url, int mode) {
    ShowState* s = show_State();
    Presentation* p = pres_Current();
    show_ExportEnvironment();
    show_ExportInput(s->inArgText);
    show_ExportDocument(p, pres_CurrentScene(p));
    char* silent = show_EnvValue("KV_PLAYERS_SILENT");
    if (silent && silent[0] == '1') HTAlertSetSilent(1);
    std::free(silent);
    if (const char* address = mailto_of(url)) {
        GlxChar* a = glx_StringTryFromNative(address);
        int r = show_MailTo(p, a);
        glx_StringFree(a);
        HTAlertSetSilent(0);
        return r;
    }
    if (show_IsScriptUrl(url)) {
        HTAlertSetSilent(0);
        return 0;
    }
    // What comes here is no presentation: it would go to another program.
    // Only the user's own request may do that (and the web layer asks
    // first); the show's own actions and the browser plug-in may not.
    bool plugin = s->pluginMode || (hooks()->plugin_mode && hooks()->plugin_mode());
    if (plugin || (s->actionRunning && !s->actionByClick)) {
        dbg_print("show: not handing \"%s\" to another program: not asked for by the user\n", native(url).c_str());
        if (!plugin && !HTAlertIsSilent() && hooks()->notice) hooks()->notice("SHOW_HANDOFF_REFUSED", url);
        HTAlertSetSilent(0);
        return 0;
    }
    GlxChar* full = tool_LinkResolvePath(p, url);
    if (!full || (!ft_IsUrl(full) && !ft_Exists(full))) {
        if (!HTAlertIsSilent() && hooks()->notice) hooks()->notice("FT1013", url);
        glx_StringFree(full);
        HTAlertSetSilent(0);
        return 0;
    }
    if (!www_started()) {
        if (hooks()->notice) hooks()->notice("SHOW_NO_WEB", full);
        glx_StringFree(full);
        HTAlertSetSilent(0);
        return 0;
    }
    WwwFetch request{};
    std::string u = native(full);
    request.url = strdup(u.c_str());
    show_SetEnv("KV_LINK_TO", u.c_str());
    show_UrlTransferBegin(&request, full);
    int r = www_fetch(mode, &request);
    HTAlertSetSilent(0);
    int stopped = show_UrlTransferEnd();
    std::free(request.url);
    std::free(request.local_file);
    std::free(request.address);
    glx_StringFree(full);
    return stopped ? 1 : r;
}

int show_FetchUrlMode6(const GlxChar* url) { return show_FetchUrl(url, 6); }
int show_FetchUrlMode7(const GlxChar* url) { return show_FetchUrl(url, 7); }
