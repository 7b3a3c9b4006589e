// html_page.cpp - the page of a published scene and the table of
// contents.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ll2.h"
#include "document/ft_path.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "editor/ve_records.h"
#include "kit/glx_mem.h"
#include "show/html_element.h"
#include "show/html_publish.h"
#include "show/html_settings.h"
#include "text/txt_record.h"
#include "views/tool_link.h"

// Turns one scene into an HTML page and keeps the contents page beside it. Both are built as
// element trees, written in one pass and then destroyed. html_WritePage takes the laid out rows of
// object groups and emits text, lists or pictures, calling html_NavBar and html_TocEntry on the
// way. The contents tree lives in g_toc across pages, so html_TocBegin must come before the first
// page and html_TocEnd after the last. Names and extensions come from the current settings and the
// output folder, which html_Prepare must have filled in beforehand.
FILE* html_OpenOutput(const std::string& path);

namespace {

// Both pointers are null outside a html_TocBegin/html_TocEnd pair. The root is made only after the
// file has opened, so a non-null root implies an open file.
struct TocState {
    FILE* file = nullptr;
    HtmlElement* root = nullptr;
};
TocState g_toc;

// Null input and a failed conversion both give an empty string. The converted buffer is freed
// here, so callers have nothing to release.
std::string native(const GlxChar* s) {
    char* n = s ? glx_StringTryToNative(s) : nullptr;
    std::string out = n ? n : "";
    glx_MemFree(n);
    return out;
}

int encoding() {
    PublishSettings* s = html_CurrentSettings();
    return s ? s->text_encoding : HTML_ENC_LATIN1;
}

// A null parent starts a new tree. Pass end_tag false for elements written without a closing tag,
// such as IMG, HR and BR.
HtmlElement* child(const char* tag, HtmlElement* parent, uint16_t format, bool end_tag = true) {
    HtmlElement* e = html_NewChild(tag, parent);
    html_SetFormat(e, format);
    if (!end_tag) html_SetEndTag(e, 0);
    return e;
}

// Hands over a fresh copy because callers pass short-lived strings: html_TocEntry's local text is
// gone long before html_TocEnd writes the tree.
void text(HtmlElement* e, const GlxChar* s) { html_AddText(e, glx_StringTryDup(s ? s : u"")); }

std::string base_name() {
    PublishSettings* s = html_CurrentSettings();
    return s ? native(s->base_name) : "";
}
std::string ext(GlxChar* PublishSettings::*field) {
    PublishSettings* s = html_CurrentSettings();
    return s ? native(s->*field) : "";
}

// The address of a link record on a page (empty: no link).
std::string link_address(Presentation* p, LinkRecord* r) {
    if (!r) return "";
    if (r->kind == LINK_GOTO) {
        Scene* t = pres_SceneById(p, r->scene_id);
        if (!t) return "";
        // Must give the same form as html_PageName: base "talk", scene number 3 and ".html" make
        // "talk-3.html". The record holds a scene id, so the number is looked up at publishing
        // time.
        return html_EncodeUrl(base_name() + "-" + std::to_string(t->number) + ext(&PublishSettings::html_ext));
    }
    // html_LinkTarget returns an empty string for schemes it refuses, which callers here treat as
    // no link.
    if (r->kind == LINK_TARGET) return html_EncodeUrl(html_LinkTarget(p, native(r->url)));
    return "";
}

// The style sheet's page wins over the presentation's own. The result is null only when there is
// no presentation.
const PageLayout* page_of(const Presentation* p) {
    if (p && p->style && p->style->sheet && p->style->sheet->page) return p->style->sheet->page;
    return p ? &p->page : nullptr;
}

}  // namespace

// Rounds up to the next of the seven HTML sizes: 12 points gives 2, 13 gives 3 (the 14 point
// step), and anything above 48 gives 7.
int html_FontSize(uint32_t points) {
    static const uint32_t kPoints[7] = {10, 12, 14, 18, 24, 36, 48};
    for (int i = 0; i < 7; i++)
        if (kPoints[i] >= points) return i + 1;
    return 7;
}

// Cuts the text at line ends and gives each part its own FONT element. The attributes found at a
// part's first position apply to the whole part.
void html_TextToHtml(TextRecord* t, HtmlElement* e) {
    if (!t || !e) return;
    int32_t len = t->length;
    const GlxChar* chars = len > 0 ? txt_GetChars(t, 0, len) : nullptr;
    if (!chars) return;
    std::u16string all(chars, size_t(len));
    int32_t pos = 0;
    while (pos < len) {
        int32_t end = len;
        // The search starts one past pos, so a line end stays at the head of the following part
        // and the loop is sure to advance: "ab\ncd" becomes "ab" and "\ncd".
        for (int32_t i = pos + 1; i < len; i++)
            if (all[size_t(i)] == u'\n') {
                end = i;
                break;
            }
        CharAttrs* a = txt_CharAttrsAt(t, pos, nullptr);
        uint32_t size = a ? a->font.size : 12, style = a ? a->font.style : 0;
        HtmlElement* font = child("FONT", e, 0);
        html_AddAttrNative(font, "SIZE", std::to_string(html_FontSize(size)).c_str());
        HtmlElement* inner = font;
        if (style & 1) inner = child("B", inner, 0);
        if (style & 2) inner = child("I", inner, 0);
        std::u16string part = all.substr(size_t(pos), size_t(end - pos));
        text(inner, part.c_str());
        pos = end;
    }
}

void html_BulletsToHtml(DrawObject* chart, HtmlElement* e) {
    if (!chart || chart->kind != OB_KIND_BCHART || !chart->kind_data || !e) return;
    SceneChart* c = static_cast<BchKindData*>(chart->kind_data)->chart;
    auto* bullets = c ? static_cast<Ll2List*>(c->content) : nullptr;
    // lists[i] is the open UL for level i, each one a child of the one before. Levels 0, 2, 1 grow
    // the chain to three lists, then cut it to two, so the third bullet joins the UL already made
    // for level 1.
    std::vector<HtmlElement*> lists{child("UL", e, 15)};
    for (Ll2Node* n = bullets ? bullets->head : nullptr; n; n = n->next) {
        auto* b = static_cast<Bullet*>(n->data);
        // Clamped to 0..11, since the level is used as an index and decides how many nested lists
        // are made.
        int level = b->level < 0 ? 0 : b->level > 11 ? 11 : b->level;
        while (int(lists.size()) <= level) lists.push_back(child("UL", lists.back(), 15));
        // A return to a lower level continues that level's list.
        lists.resize(size_t(level) + 1);
        HtmlElement* li = child("LI", lists[size_t(level)], 1, false);
        html_TextToHtml(b->text, li);
    }
}

// Returns 1 with "#rrggbb" in the buffer, which needs 8 bytes with the terminator, or 0 with the
// buffer untouched. The scene master is consulted only when the scene's own fill is missing or
// hollow; another fill that is not solid ends in 0.
int html_BackgroundColour(Presentation* p, Scene* scene, char* buffer, size_t size) {
    auto paint_of = [](DrawObject* o) -> const Paint* {
        RenderAttrs* a = nullptr;
        if (!o || ob_GetAttr(o, AT_RENDER, &a, 0) != 0 || !a) return nullptr;
        return &a->fill_paint;
    };
    DrawObject* o = scene ? scene->scene_object : nullptr;
    const Paint* paint = paint_of(o);
    if (!paint || paint->kind == PAINT_HOLLOW) {
        Scene* m = p && p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
        o = m ? m->scene_object : nullptr;
        paint = paint_of(o);
    }
    if (!paint || paint->kind != PAINT_SOLID) return 0;
    uint8_t r = 0, g = 0, b = 0;
    clr_ToRGB(&paint->u.color, &r, &g, &b);
    std::snprintf(buffer, size, "#%02x%02x%02x", r, g, b);
    return 1;
}

// first and last bound the published range, not the whole presentation, so no step leads to a page
// outside it.
void html_NavBar(HtmlElement* e, int32_t n, int32_t first, int32_t last) {
    PublishSettings* s = html_CurrentSettings();
    if (!s || !e) return;
    // Scene numbers start at 1, which leaves 0 free to mean the contents page.
    auto link = [&](int32_t m, HtmlElement* parent) {
        HtmlElement* a = child("A", parent, 9);
        html_AddAttrNative(a, "HREF", html_EncodeUrl(m == 0 ? html_TocName(0) : html_PageName(m)).c_str());
        return a;
    };
    auto word = [&](int k, bool linked, int32_t m) {
        if (linked) text(link(m, e), html_NavString(k));
        else text(e, html_NavString(k));
    };
    auto scene_number = [&] {
        HtmlElement* b = child("B", e, 5);
        std::string t(" ");
        t += native(s->navbar_string);
        t += ' ';
        t += std::to_string(n);
        html_AddNativeText(b, t.c_str());
    };
    if (!s->navigation_type) {
        word(0, false, 0);
        // For a range of 2 to 5, page 2 shows first and previous as plain text and links next to 3
        // and last to 5.
        word(1, n != first, first);
        word(10, false, 0);
        word(2, first < n, n - 1);
        word(10, false, 0);
        word(3, n < last, n + 1);
        word(10, false, 0);
        if (!s->toc_enable) word(4, false, 0);
        word(5, n != last, last);
        if (s->toc_enable) {
            word(6, false, 0);
            word(7, true, 0);
        } else {
            word(9, false, 0);
        }
        word(11, false, 0);
        scene_number();
        child("HR", e, 9, false);
        return;
    }
    // The name serves as both file stem and ALT text. It must be one of the names html_WriteIcons
    // saves in the nav folder, or the image has no file behind it.
    auto icon = [&](const char* name, bool linked, int32_t m) {
        HtmlElement* parent = linked ? link(m, e) : e;
        HtmlElement* img = child("IMG", parent, 0, false);
        html_AddAttrNative(img, "SRC", html_EncodeUrl("nav/" + html_IconName(name)).c_str());
        html_AddAttrNative(img, "ALT", name);
    };
    icon("first", n != first, first);
    icon("prev", first < n, n - 1);
    icon("next", n < last, n + 1);
    icon("last", n != last, last);
    html_AddNativeText(e, " ");
    if (s->toc_enable) icon("toc", true, 0);
    scene_number();
    child("P", e, 9, false);
    icon("sep", false, 0);
    child("P", e, 9, false);
}

// Returns -1 if an argument or the settings are missing or the page file can't be opened. The
// caller keeps ownership of objects; the layout made from it is freed here on both paths.
int html_WritePage(Presentation* p, Scene* scene, Ll2List* objects, int32_t n, const GlxChar* title, int32_t first,
                   int32_t last) {
    PublishSettings* s = html_CurrentSettings();
    if (!p || !scene || !s) return -1;
    // Three levels deep: a list of rows, each a list of groups, each a list of draw objects.
    Ll2List* layout = html_LayoutObjects(objects, s->scene_snapshots);
    FILE* f = html_OpenOutput(html_PagePath(n));
    if (!f) {
        html_LayoutFree(layout);
        return -1;
    }
    std::string base = base_name(), image_ext = native(s->image_ext), map_ext = native(s->map_ext);
    HtmlElement* root = child("HTML", nullptr, 15);
    HtmlElement* head = child("HEAD", root, 15);
    text(child("TITLE", head, 9), title);
    if (p->base_text && p->base_text[0]) {
        GlxChar* resolved = tool_LinkResolvePath(p, p->base_text);
        std::string href = native(resolved);
        glx_StringFree(resolved);
        GlxChar* doc = tool_DocumentPath(p);
        std::string docpath = native(doc);
        glx_StringFree(doc);
        std::string rel;
        // The way from the document's folder to the output folder makes sense only for a plain
        // path, so an address with "://" leaves rel empty. A document in /docs published to
        // /docs/web gives "web".
        if (!docpath.empty() && docpath.find("://") == std::string::npos) {
            size_t slash = docpath.rfind('/');
            std::string docdir = slash == std::string::npos ? "." : docpath.substr(0, slash);
            rel = std::filesystem::path(html_OutputDir()).lexically_relative(docdir).generic_string();
        }
        href += "/";
        if (!rel.empty() && rel != "." && rel[0] != '/') href += rel + "/";
        // BASE names the page itself, so the page name closes the address: the resolved base, then
        // "/web/talk-1.html" in the example above.
        href += html_PageName(n);
        HtmlElement* b = child("BASE", head, 9, false);
        html_AddAttrNative(b, "HREF", html_EncodeUrl(href).c_str());
    }
    HtmlElement* body = child("BODY", root, 15);
    char colour[16];
    // With snapshots on, html_SceneObjects has put the scene's background object among the
    // objects, so the pictures carry the background themselves.
    if (!s->scene_snapshots && html_BackgroundColour(p, scene, colour, sizeof colour))
        html_AddAttrNative(body, "BGCOLOR", colour);
    if (s->navigation_enable) html_NavBar(body, n, first, last);
    if (s->toc_enable) html_TocEntry(n, title);
    const PageLayout* pg = page_of(p);
    // Numbers the pictures of this page from 1. Text and bullet charts leave it alone, so it
    // counts image files, not groups.
    int32_t k = 1;
    for (Ll2Node* rn = layout ? layout->head : nullptr; rn; rn = rn->next) {
        HtmlElement* para = child("P", body, 9);
        for (Ll2Node* gn = static_cast<Ll2List*>(rn->data)->head; gn; gn = gn->next) {
            auto* group = static_cast<Ll2List*>(gn->data);
            HtmlRect r = html_GroupBounds(group);
            std::string picture_name = base + "-" + std::to_string(n) + "-" + std::to_string(k) + image_ext;
            // Only an object alone in its group can become real text or a list; objects grouped
            // together are drawn into one picture.
            if (group->count == 1) {
                auto* o = static_cast<DrawObject*>(group->head->data);
                LinkRecord* lr = ob_HostData(o);
                std::string address = lr && (lr->kind == LINK_GOTO || lr->kind == LINK_TARGET) ? link_address(p, lr) : "";
                TextRecord* t = o->kind == OB_KIND_TEXT && o->kind_data ? static_cast<DocKindData*>(o->kind_data)->text
                                                                          : nullptr;
                if (t) {
                    HtmlElement* into = para;
                    if (!address.empty()) {
                        into = child("A", para, 0);
                        html_AddAttrNative(into, "HREF", address.c_str());
                    }
                    html_TextToHtml(t, into);
                } else if (o->kind == OB_KIND_BCHART) {
                    html_BulletsToHtml(o, para);
                } else {
                    // The file goes to the full output path, while SRC below uses the bare name,
                    // so the published folder can be moved as a whole.
                    html_WritePicture(html_OutputDir() + "/" + picture_name, r.x, r.y, r.w, r.h, group, 1.0);
                    HtmlElement* into = para;
                    if (!address.empty()) {
                        into = child("A", para, 0);
                        html_AddAttrNative(into, "HREF", address.c_str());
                    }
                    HtmlElement* img = child("IMG", into, 0, false);
                    html_AddAttrNative(img, "SRC", html_EncodeUrl(picture_name).c_str());
                    k++;
                }
                continue;
            }
            HtmlRect region = r;
            // Clips the picture to the area inside the page margins. On a page 800 wide with
            // margins of 40, a group at x -10 and 900 wide becomes x 40, width 720. With no
            // overlap the size is 0, never negative.
            if (s->scene_snapshots && pg) {
                int x0 = std::max<int>(r.x, int(pg->left)), y0 = std::max<int>(r.y, int(pg->top));
                int x1 = std::min<int>(r.x + r.w, int(pg->width - pg->right));
                int y1 = std::min<int>(r.y + r.h, int(pg->height - pg->bottom));
                region = HtmlRect{int16_t(x0), int16_t(y0), int16_t(x1 > x0 ? x1 - x0 : 0), int16_t(y1 > y0 ? y1 - y0 : 0)};
            }
            html_WritePicture(html_OutputDir() + "/" + picture_name, region.x, region.y, region.w, region.h, group, 1.0);
            std::string src = html_EncodeUrl(picture_name);
            if (html_GroupHasLinks(group)) {
                // Picture, map file and MAP element share the numbers n and k: "talk-2-1.gif" goes
                // with "talk-2-1.map" and "map2-1".
                std::string tail = base + "-" + std::to_string(n) + "-" + std::to_string(k) + map_ext;
                std::string map_address = html_EncodeUrl(native(s->map_file_prefix) + "/" + tail);
                std::string map_name = "map" + std::to_string(n) + "-" + std::to_string(k);
                FILE* map = nullptr;
                if (s->server_maps) {
                    map = html_OpenOutput(html_OutputDir() + "/" + tail);
                    if (!map) break;
                }
                HtmlElement* map_el = nullptr;
                if (s->client_maps) {
                    map_el = child("MAP", para, 15);
                    html_AddAttrNative(map_el, "NAME", map_name.c_str());
                    html_SetReverse(map_el, 1);
                }
                HtmlElement* img;
                // ISMAP works only on an image inside a link, hence the A around it. With both
                // kinds of map on, the same image also carries USEMAP.
                if (s->server_maps) {
                    HtmlElement* a = child("A", para, 5);
                    html_AddAttrNative(a, "HREF", map_address.c_str());
                    img = child("IMG", a, 0, false);
                    html_AddAttrNative(img, "SRC", src.c_str());
                    if (s->client_maps) html_AddAttrNative(img, "USEMAP", ("#" + map_name).c_str());
                    html_AddBareAttr(img, "ISMAP");
                } else {
                    img = child("IMG", para, 0, false);
                    html_AddAttrNative(img, "SRC", src.c_str());
                    if (s->client_maps) html_AddAttrNative(img, "USEMAP", ("#" + map_name).c_str());
                }
                // Takes the clipped region, the rectangle the picture was drawn from, rather than
                // r. Either map or map_el is null when its kind of map is switched off.
                html_WriteAreas(p, map, map_el, group, region, n);
                if (map) std::fclose(map);
            } else {
                HtmlElement* img = child("IMG", para, 0, false);
                html_AddAttrNative(img, "SRC", src.c_str());
            }
            k++;
        }
        child("BR", body, 3, false);
    }
    html_Write(html_Node(root), f, '\n', encoding());
    std::fclose(f);
    html_Destroy(html_Node(root));
    html_LayoutFree(layout);
    return 0;
}

// Drops anything left from a run that never reached html_TocEnd. The state is reset before
// opening, so after a failure html_TocEntry does nothing and pages can still be written.
int html_TocBegin() {
    if (g_toc.root) html_Destroy(html_Node(g_toc.root));
    if (g_toc.file) std::fclose(g_toc.file);
    g_toc = TocState{};
    g_toc.file = html_OpenOutput(html_TocName(1));
    if (!g_toc.file) return -1;
    g_toc.root = child("HTML", nullptr, 15);
    text(child("TITLE", g_toc.root, 9), html_NavString(8));
    text(child("H1", g_toc.root, 9), html_NavString(8));
    return 0;
}

void html_TocEntry(int32_t n, const GlxChar* title) {
    if (!g_toc.root) return;
    HtmlElement* a = child("A", g_toc.root, 9);
    html_AddAttrNative(a, "HREF", html_EncodeUrl(html_PageName(n)).c_str());
    HtmlElement* img = child("IMG", a, 0, false);
    // Only the name is needed here; html_Publish has html_WriteThumbnail make the file after the
    // page is written.
    html_AddAttrNative(img, "SRC", html_EncodeUrl("thumb/" + html_ThumbnailName(n)).c_str());
    std::u16string t = u" ";
    t += html_NavString(12);
    std::string num = std::to_string(n) + ": ";
    // Digits, colon and space are ASCII, so widening them one by one gives valid UTF-16. Scene 3
    // titled "Plan" ends in "3: Plan".
    t += std::u16string(num.begin(), num.end());
    t += title ? title : u"";
    text(a, t.c_str());
    child("BR", g_toc.root, 8, false);
}

int html_TocEnd() {
    if (!g_toc.file || !g_toc.root) return -1;
    html_Write(html_Node(g_toc.root), g_toc.file, '\n', encoding());
    // Buffered output may fail only at closing, so the result of fclose decides the return value.
    // The state is cleared either way, and a second call returns -1.
    int rc = std::fclose(g_toc.file) == 0 ? 0 : -1;
    html_Destroy(html_Node(g_toc.root));
    g_toc = TocState{};
    return rc;
}
