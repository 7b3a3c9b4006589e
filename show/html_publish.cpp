// html_publish.cpp - the publishing driver: the output folder and its
// checks, file names, pictures of objects, thumbnails and navigation
// icons, and the order of work.
#include "show/html_publish.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/dbg.h"
#include "core/ll2.h"
#include "document/ft_path.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "kit/glx_except.h"
#include "kit/glx_image.h"
#include "kit/glx_mem.h"
#include "kit/glx_resource_provider.h"
#include "raster/pmap.h"
#include "raster/raster.h"
#include "show/html_settings.h"
#include "show/prn_job.h"
#include "text/txt_color.h"
#include "views/tool_link.h"

namespace {

struct Publication {
    std::string dir;            // absolute, native
    std::string base, html_ext, image_ext, map_ext;
    std::string progress;       // percentages shown, for tests
};
Publication g_pub;

std::string native(const GlxChar* s) {
    char* n = s ? glx_StringTryToNative(s) : nullptr;
    std::string out = n ? n : "";
    glx_MemFree(n);
    return out;
}

std::string res_text(const char* dict, const char* tag, const char* fallback) {
    GlxChar* s = html_ResText(dict, tag, fallback);
    std::string out = native(s);
    glx_StringFree(s);
    return out;
}

void set_field(GlxChar** field, const std::string& value) {
    GlxChar* k = glx_StringTryFromNative(value.c_str());
    if (!k) return;
    glx_StringFree(*field);
    *field = k;
}

int notice(const char* tag) { return pres_Notice(tag, nullptr, 1); }

int stop_requested() {
    const PresShellHooks* h = pres_ShellHooks();
    return h && h->stop_pressed ? h->stop_pressed() : 0;
}

// One object as the show draws it: a group or a chart (a graph, a table,
// an imported drawing) draws nothing itself, its members are drawn after
// it, in pre-order; members hidden in the drawing stay hidden.
void draw_with_members(DrawObject* o) {
    if (!o) return;
    ob_Draw(o, 2);
    if (o->kind != OB_KIND_GROUP && o->kind != OB_KIND_CHART) return;
    Ll2List* below = ob_group_Flatten(o);
    for (Ll2Node* n = below ? below->head : nullptr; n; n = n->next)
        if (n->data) ob_Draw(static_cast<DrawObject*>(n->data), 0);
    if (below) ll2_destroy(below, nullptr, nullptr);
}

// Whether the folder holds an earlier publication of this base name: its
// contents page, one of its scene pages, or the empty marker file that
// older versions left under the base name.
bool published_before(const std::string& dir, const std::string& base, const std::string& ext) {
    if (access((dir + "/" + base + ext).c_str(), F_OK) == 0) return true;
    if (access((dir + "/" + base).c_str(), F_OK) == 0) return true;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::string n = e.path().filename().string();
        if (n.size() <= base.size() + 1 + ext.size() || n.compare(0, base.size() + 1, base + "-") != 0 ||
            n.compare(n.size() - ext.size(), ext.size(), ext) != 0)
            continue;
        std::string number = n.substr(base.size() + 1, n.size() - base.size() - 1 - ext.size());
        if (number.find_first_not_of("0123456789") == std::string::npos) return true;
    }
    return false;
}

// Checks or makes a folder: 0 ready, else the notice shown.  A folder the
// publication names itself inside the chosen one (`own_name`: "thumb",
// "nav") must be a real folder of the user's: in a folder others may write
// into, another user could have put a link or a folder of theirs there for
// the pages to be written through or into.
bool folder_ready(const std::string& path, const char* no_access, const char* no_rw, const char* no_make,
                  const char* check_file, bool own_name = false) {
    struct stat st{};
    if (own_name && lstat(path.c_str(), &st) == 0 && (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())) {
        dbg_print("publish: %s is a link or another user's; not used\n", path.c_str());
        notice(no_access);
        return false;
    }
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode) || access(path.c_str(), X_OK) != 0) {
            notice(no_access);
            return false;
        }
        if (check_file && published_before(path, check_file, g_pub.html_ext) && pres_Notice("HTML1002", nullptr, 1) != 1)
            return false;
        if (access(path.c_str(), R_OK | W_OK) != 0) {
            notice(no_rw);
            return false;
        }
        return true;
    }
    if (mkdir(path.c_str(), 0755) != 0) {
        notice(no_make);
        return false;
    }
    return true;
}

Scene* scene_master(Presentation* p) {
    return p && p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
}

const PageLayout* page_of(const Presentation* p) {
    if (p && p->style && p->style->sheet && p->style->sheet->page) return p->style->sheet->page;
    return p ? &p->page : nullptr;
}

void add_visible(Ll2List* out, DrawObject* o) {
    if (o && !(o->flags & OB_HIDDEN)) ll2_append(out, o);
}

void add_drawing(Ll2List* out, Vrect* v) {
    for (Ll2Node* n = v && v->objects ? v->objects->head : nullptr; n; n = n->next)
        add_visible(out, static_cast<DrawObject*>(n->data));
}

}  // namespace

// A file opened for writing in place of whatever was there (never through
// a link planted under its name).
FILE* html_OpenOutput(const std::string& path) {
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "w");
    if (!f) close(fd);
    return f;
}

const std::string& html_OutputDir() { return g_pub.dir; }
const std::string& html_ProgressTrace() { return g_pub.progress; }

std::string html_PageName(int32_t n) { return g_pub.base + "-" + std::to_string(n) + g_pub.html_ext; }
std::string html_PagePath(int32_t n) { return g_pub.dir + "/" + html_PageName(n); }
std::string html_TocName(int absolute) {
    return (absolute ? g_pub.dir + "/" : std::string()) + g_pub.base + g_pub.html_ext;
}

std::string html_ThumbnailName(int32_t n) { return g_pub.base + "-" + std::to_string(n) + g_pub.image_ext; }
std::string html_IconName(const char* name) { return std::string(name) + g_pub.image_ext; }

std::string html_EncodeUrl(const std::string& url) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

int html_Prepare(Presentation* p, const GlxChar* output_dir, PublishSettings* s) {
    if (!p || !s) return 0;
    std::string dir = native(output_dir);
    GlxChar* k = output_dir ? glx_StringTryDup(output_dir) : nullptr;
    if (k && k[0]) {
        if (ft_IsUrl(k) && !ft_IsFileUrl(k)) {
            glx_StringFree(k);
            return 0;
        }
        GlxChar* norm = ft_NormalizePath(k);
        GlxChar* local = norm ? ft_LocalPath(norm) : nullptr;
        if (local) dir = native(local);
        glx_StringFree(norm);
        glx_StringFree(local);
    }
    glx_StringFree(k);
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::path abs = std::filesystem::absolute(dir, ec);
        if (!ec) dir = abs.lexically_normal().string();
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    }
    g_pub.dir = dir;
    // The base of every name: the document's file name without its
    // extension; a presentation never saved publishes as "untitled".
    std::string base = "untitled";
    if (p->path && p->path[0]) {
        GlxChar* name = nullptr;
        ft_GetFileAndPath(p->path, &name, nullptr, nullptr);
        std::string n = native(name);
        glx_StringFree(name);
        size_t dot = n.rfind('.');
        if (dot != std::string::npos) n.resize(dot);
        if (!n.empty()) base = n;
    }
    if (s->dos_filenames && base.size() > 3) base.resize(3);
    g_pub.base = base;
    g_pub.html_ext = res_text("EXP_HTML_EXT_STRINGS", s->dos_filenames ? "HTML_EXT_SHORT" : "HTML_EXT_LONG",
                              s->dos_filenames ? ".htm" : ".html");
    g_pub.image_ext = s->image_format
                          ? res_text("EXP_HTML_EXT_STRINGS", s->dos_filenames ? "JPEG_EXT_SHORT" : "JPEG_EXT_LONG",
                                     s->dos_filenames ? ".jpg" : ".jpeg")
                          : res_text("EXP_HTML_EXT_STRINGS", "GIF_EXT", ".gif");
    g_pub.map_ext = res_text("EXP_HTML_EXT_STRINGS", "MAP_EXT", ".map");
    set_field(&s->base_name, g_pub.base);
    set_field(&s->html_ext, g_pub.html_ext);
    set_field(&s->image_ext, g_pub.image_ext);
    set_field(&s->map_ext, g_pub.map_ext);
    set_field(&s->navbar_string, res_text("EXP_HTML_NAV_STRINGS", "SCENE_NAVBAR_STRING", "Scene"));
    if (dir.empty()) {
        notice("HTML1000");
        return 0;
    }
    // An earlier publication (its pages, or the marker file older versions
    // left) makes the folder ask before it is written over; the pages
    // themselves are the mark, no extra file is left behind.
    if (!folder_ready(dir, "HTML1001", "HTML1003", "HTML1004", base.c_str())) return 0;
    if (s->toc_enable && !folder_ready(dir + "/thumb", "HTML1005", "HTML1006", "HTML1007", nullptr, true)) return 0;
    if (s->navigation_enable && !folder_ready(dir + "/nav", "HTML1008", "HTML1009", "HTML1010", nullptr, true))
        return 0;
    std::string marker = dir + "/" + base;
    struct stat st{};
    if (lstat(marker.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) unlink(marker.c_str());
    return 1;
}

Ll2List* html_SceneObjects(Presentation* p, Scene* scene) {
    Ll2List* out = ll2_create();
    if (!out || !scene) return out;
    PublishSettings* s = html_CurrentSettings();
    Scene* master = scene_master(p);
    if (s && s->scene_snapshots) {
        if (master) add_visible(out, master->scene_object);
        add_visible(out, scene->scene_object);
    }
    Vrect* md = scene->master_drawing ? scene->master_drawing : master ? master->drawing : nullptr;
    if (md != scene->drawing) add_drawing(out, md);
    add_drawing(out, scene->drawing);
    return out;
}

int html_WritePicture(const std::string& path, int x, int y, int w, int h, Ll2List* objects, double scale) {
    if (w <= 0 || h <= 0 || !(scale > 0)) return 0;
    int W = int(w * scale), H = int(h * scale);
    if (W <= 0 || H <= 0 || W > 20000 || H > 20000) return -1;
    PublishSettings* s = html_CurrentSettings();
    GlxImage* img = nullptr;
    glx_Guard([&] { img = glx_ImageCreate(W, H, 24); });
    if (!img) return -1;
    glx_ImageFill(img, s && s->scene_snapshots ? 0xFFFFFF : 0xC0C0C0);
    DrawDevice* dev = dev_NewOnImage(img, W, H, 24);
    if (!dev) return -1;
    DrawDevice* before = dev_Current();
    dev_SetCurrent(dev);
    dev_GSave();
    const float k = float(scale);
    const float m[6] = {k, 0, 0, -k, -k * float(x), k * float(y + h)};
    dev_ConcatMatrix(m);
    int flag = ob_SetTextDrawFlag(1);
    for (Ll2Node* n = objects ? objects->head : nullptr; n; n = n->next) draw_with_members(static_cast<DrawObject*>(n->data));
    ob_SetTextDrawFlag(flag);
    dev_GRestore();
    pmap* raster = pmap_FromKitImage(img);
    dev_SetCurrent(before);
    dev_Destroy(dev);
    if (!raster) return -1;
    int rc = -1;
    FILE* f = html_OpenOutput(path);
    if (f) {
        char format[8];
        std::snprintf(format, sizeof format, "%s", s && s->image_format ? "JPEG" : "GIF");
        rc = picture_write_stream(f, raster, format) ? 0 : -1;
        if (std::fclose(f) != 0) rc = -1;
    }
    pmap_Free(raster);
    return rc;
}

int html_WriteThumbnail(Presentation* p, Scene* scene, int32_t n) {
    PublishSettings* s = html_CurrentSettings();
    if (!s || !scene) return -1;
    if (!s->toc_enable) return 0;   // the thumb folder exists only with contents
    int32_t snapshots = s->scene_snapshots;
    s->scene_snapshots = 1;
    Ll2List* objs = html_SceneObjects(p, scene);
    const PageLayout* pg = page_of(p);
    HtmlRect u{0, 0, 0, 0};
    bool first = true;
    for (Ll2Node* k = objs ? objs->head : nullptr; k; k = k->next) {
        HtmlRect b = html_ObjectBounds(static_cast<DrawObject*>(k->data));
        if (first) u = b;
        else {
            int x0 = std::min(u.x, b.x), y0 = std::min(u.y, b.y);
            int x1 = std::max(u.x + u.w, b.x + b.w), y1 = std::max(u.y + u.h, b.y + b.h);
            u = HtmlRect{int16_t(x0), int16_t(y0), int16_t(x1 - x0), int16_t(y1 - y0)};
        }
        first = false;
    }
    int px = pg ? int(pg->left) : 0, py = pg ? int(pg->top) : 0;
    int pw = pg ? int(pg->width - pg->left - pg->right) : 0, ph = pg ? int(pg->height - pg->top - pg->bottom) : 0;
    int x0 = std::max<int>(u.x, px), y0 = std::max<int>(u.y, py);
    int x1 = std::min<int>(u.x + u.w, px + pw), y1 = std::min<int>(u.y + u.h, py + ph);
    std::string path = g_pub.dir + "/thumb/" + html_ThumbnailName(n);
    unlink(path.c_str());
    int rc = 0;
    double scale = s->thumb_scale > 0 && s->thumb_scale <= 1 ? s->thumb_scale : 0.15;
    if (!first && x1 > x0 && y1 > y0) {
        rc = html_WritePicture(path, x0, y0, x1 - x0, y1 - y0, objs, scale);
    } else if (pw > 0 && ph > 0) {
        // A scene with nothing to show still has its entry in the contents:
        // its thumbnail is the empty page area, never a missing picture.
        rc = html_WritePicture(path, px, py, pw, ph, nullptr, scale);
    }
    ll2_destroy(objs, nullptr, nullptr);
    s->scene_snapshots = snapshots;
    return rc;
}

int html_WriteIcons() {
    PublishSettings* s = html_CurrentSettings();
    static const char* const kIcons[6][2] = {{"ICON_FIRST", "first"}, {"ICON_PREV", "prev"}, {"ICON_NEXT", "next"},
                                             {"ICON_LAST", "last"},   {"ICON_TOC", "toc"},   {"ICON_SEP", "sep"}};
    int rc = 0;
    glx_Guard([&] {
        GlxResId root = glx_ResOpenFile("html.vr");
        if (!root) {
            rc = -1;
            return;
        }
        GlxResId dict = glx_ResChild(root, "NAVIGATION_ICONS");
        for (auto& icon : kIcons) {
            GlxImage* img = nullptr;
            if (dict) glx_Guard([&] { img = glx_ImageLoad(dict, glx_InternTag(icon[0])); });
            if (!img) {
                rc = -1;
                continue;
            }
            pmap* raster = pmap_FromKitImage(img);
            glx_ImageDestroy(img);
            if (!raster) {
                rc = -1;
                continue;
            }
            std::string path = g_pub.dir + "/nav/" + icon[1] + g_pub.image_ext;
            FILE* f = html_OpenOutput(path);
            char format[8];
            std::snprintf(format, sizeof format, "%s", s && s->image_format ? "JPEG" : "GIF");
            if (!f || !picture_write_stream(f, raster, format)) rc = -1;
            if (f) std::fclose(f);
            pmap_Free(raster);
        }
        glx_ResCloseFile(root);
    });
    return rc;
}

std::string html_LinkScheme(const std::string& target) {
    // As a browser reads an address: blanks and control characters around
    // it go, tabs and line ends inside it are dropped.
    std::string t;
    for (unsigned char c : target)
        if (c != '\t' && c != '\n' && c != '\r') t += char(c);
    size_t a = 0, b = t.size();
    while (a < b && (unsigned char)t[a] <= 0x20) a++;
    while (b > a && (unsigned char)t[b - 1] <= 0x20) b--;
    t = t.substr(a, b - a);
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    if (t.empty() || !std::isalpha((unsigned char)t[0])) return "";
    size_t i = 1;
    while (i < t.size() && (std::isalnum((unsigned char)t[i]) || t[i] == '+' || t[i] == '-' || t[i] == '.')) i++;
    if (i >= t.size() || t[i] != ':') return "";
    std::string scheme = t.substr(0, i);
    for (char& c : scheme) c = char(std::tolower((unsigned char)c));
    return scheme;
}

std::string html_LinkTarget(Presentation* p, const std::string& target) {
    if (target.empty()) return target;
    std::string scheme = html_LinkScheme(target);
    if (!scheme.empty()) {
        // Addresses that run script or carry a document of their own never
        // reach a page; every other address stands as it is.
        static const char* const kRefused[] = {"javascript", "vbscript", "livescript", "mocha", "script", "data"};
        for (const char* r : kRefused)
            if (scheme == r) return "";
        return target;
    }
    if (target[0] == '/') return target;
    // A relative name with blanks or control characters around it is not
    // a plain name: it is refused rather than guessed at.
    for (unsigned char c : target)
        if (c < 0x20 || c == 0x7F) return "";
    std::string name = target, fragment;
    size_t hash = name.find('#');
    if (hash != std::string::npos) {
        fragment = name.substr(hash + 1);
        name.resize(hash);
    }
    bool has_dir = name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
    if (!has_dir && name.size() > 4 && name.compare(name.size() - 4, 4, ".zeb") == 0) {
        std::string page = fragment.empty() || fragment.size() == 6 ? "1" : fragment;
        return name.substr(0, name.size() - 4) + "-" + page + g_pub.html_ext;
    }
    // Relative to the document: the way back from the output folder to
    // the document's folder goes in front.
    GlxChar* doc = p ? tool_DocumentPath(p) : nullptr;
    std::string docpath = native(doc);
    glx_StringFree(doc);
    if (docpath.empty()) return target;
    if (docpath.rfind("file://", 0) == 0) {
        GlxChar* k = glx_StringTryFromNative(docpath.c_str());
        GlxChar* local = k ? ft_LocalPath(k) : nullptr;
        docpath = native(local);
        glx_StringFree(k);
        glx_StringFree(local);
    }
    size_t slash = docpath.rfind('/');
    std::string docdir = slash == std::string::npos ? "." : docpath.substr(0, slash);
    if (docpath.find("://") != std::string::npos) return docdir + "/" + target;
    std::string rel = std::filesystem::path(docdir).lexically_relative(g_pub.dir).generic_string();
    if (rel == ".") rel.clear();
    return rel.empty() ? target : rel + "/" + target;
}

int html_Publish(Presentation* p, const GlxChar* output_dir, PublishSettings* s) {
    if (!p || !s) return 0;
    // Published in the presentation's own colours, whichever is current.
    PresDrawingPaletteScope palette(pres_PaletteOf(p));
    html_SetCurrent(p, s);
    if (!html_Prepare(p, output_dir, s)) return 0;
    g_pub.progress.clear();
    int32_t first = s->range_kind == 0 ? 1 : s->range_from;
    int32_t last = s->range_kind == 0 ? pres_SceneCount(p) : s->range_to;
    // A range that ends before it starts publishes nothing and never
    // divides by zero.
    int32_t pages = last - first + 1;
    if (pages < 1) pages = 1;
    int prev_mode = prn_OutputMode;
    prn_OutputMode = 1;
    long v = pages;
    prn_StatusNumbers("PUBLISH_SOME_PAGES_FORMAT", &v, 1);
    prn_StatusProgress(0);
    prn_StatusTransfer(1);
    if (s->navigation_enable) html_WriteIcons();
    bool toc = s->toc_enable && html_TocBegin() == 0;
    int32_t done = 0;
    int32_t n = pres_SceneCount(p);
    bool stopped = false;
    for (int32_t i = 1; i <= n; i++) {
        if (stop_requested()) {
            stopped = true;
            break;
        }
        if (i < first || i > last) continue;
        Scene* scene = pres_SceneByNumber(p, i);
        if (!scene) continue;
        GlxChar* title = nullptr;
        if (scene->title && scene->title->length > 1) {
            const GlxChar* c = txt_GetChars(scene->title, 0, scene->title->length - 1);
            if (c) {
                std::u16string t(c, size_t(scene->title->length - 1));
                title = glx_StringTryDup(t.c_str());
            }
        }
        done++;
        long pct = long(done) * 100 / pages;
        if (pct > 100) pct = 100;
        long args[2] = {long(i), pct};
        prn_StatusNumbers("PUBLISH_INPROGRESS_FORMAT", args, 2);
        prn_StatusProgress(int(pct));
        g_pub.progress += (g_pub.progress.empty() ? "" : " ") + std::to_string(pct);
        Ll2List* objs = html_SceneObjects(p, scene);
        html_WritePage(p, scene, objs, i, title ? title : u"", first, last);
        ll2_destroy(objs, nullptr, nullptr);
        html_WriteThumbnail(p, scene, i);
        glx_StringFree(title);
    }
    if (toc) html_TocEnd();
    prn_StatusProgress(0);
    const char* end_tag = stopped || stop_requested() ? "PUBLISH_STOP" : "PUBLISH_COMPLETE";
    prn_StatusNumbers(end_tag, nullptr, 0);
    prn_StatusTransfer(0);
    prn_StatusRevert(4);
    prn_OutputMode = prev_mode;
    return 1;
}
