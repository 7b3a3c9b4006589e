// html_layout.cpp - a scene's objects arranged into rows of groups, and
// the image-map areas of a group's linked objects.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ll2.h"
#include "document/pres_model.h"
#include "drawing/ob_object.h"
#include "editor/ve_records.h"
#include "kit/glx_mem.h"
#include "show/html_element.h"
#include "show/html_publish.h"
#include "show/html_settings.h"

namespace {

// Turns a flat list of drawing objects into a layout of three nested lists, rows holding groups
// holding objects, and describes the linked objects of a group as image-map areas.
// html_LayoutObjects starts with one group per object, merges groups that overlap, then merges
// rows that share a line and sorts the result. Each of these decisions rests on html_ObjectBounds,
// whose whole-number boxes are held to the 16-bit range, with NaN taken as 0. The lists only
// borrow the objects, so html_LayoutFree releases the lists alone. html_WriteAreas reads the
// current publish settings and uses the same boxes, shifted to the corner of the group's region.
int16_t clip16(double v) {
    if (!(v == v)) return 0;
    return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// The first flag keeps the caller's all-zero starting box from stretching the result to the
// origin. Otherwise {10,10,20,20} and {25,5,10,10} give corners 10,5 and 35,30, so {10,5,25,25}.
HtmlRect union_of(HtmlRect a, HtmlRect b, bool first) {
    if (first) return b;
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return HtmlRect{clip16(x0), clip16(y0), clip16(x1 - x0), clip16(y1 - y0)};
}

// The comparisons are strict, so boxes that only share an edge do not meet: x 0 with width 10 and
// x 10 stay apart.
bool intersects(HtmlRect a, HtmlRect b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Whether a text object says nothing (empty or all white space).
bool blank_text(DrawObject* o) {
    if (o->kind != OB_KIND_TEXT || !o->kind_data) return false;
    TextRecord* t = static_cast<DocKindData*>(o->kind_data)->text;
    // The length counts one unit beyond the visible text, so 1 already means empty, and the loop
    // below stops at length - 1.
    if (!t || t->length <= 1) return true;
    const GlxChar* c = txt_GetChars(t, 0, t->length - 1);
    for (int32_t i = 0; c && i < t->length - 1; i++)
        if (c[i] != ' ' && c[i] != '\t' && c[i] != '\n' && c[i] != '\r' && c[i] != 0xA0 && c[i] != 0x3000)
            return false;
    return true;
}

// A null item callback leaves the drawing objects alone; only the group's list goes.
int free_list(void* data, void*) {
    ll2_destroy(static_cast<Ll2List*>(data), nullptr, nullptr);
    return 0;
}
int free_row(void* data, void*) {
    ll2_destroy(static_cast<Ll2List*>(data), free_list, nullptr);
    return 0;
}

bool groups_meet(Ll2List* a, Ll2List* b) {
    for (Ll2Node* m = a->head; m; m = m->next)
        for (Ll2Node* n = b->head; n; n = n->next)
            if (intersects(html_ObjectBounds(static_cast<DrawObject*>(m->data)),
                           html_ObjectBounds(static_cast<DrawObject*>(n->data))))
                return true;
    return false;
}

// Whether some object of row a has its vertical centre inside some
// object of row b.
bool rows_meet(Ll2List* a, Ll2List* b) {
    // The test is one-way: only centres of row a are tried against row b. An object at y 0 with
    // height 10 has its centre at 5 and meets one spanning 4 to 104, but the centre of that one,
    // 54, lies outside 0 to 10.
    for (Ll2Node* g = a->head; g; g = g->next)
        for (Ll2Node* m = static_cast<Ll2List*>(g->data)->head; m; m = m->next) {
            HtmlRect r = html_ObjectBounds(static_cast<DrawObject*>(m->data));
            double cy = r.y + r.h / 2.0;
            for (Ll2Node* h = b->head; h; h = h->next)
                for (Ll2Node* n = static_cast<Ll2List*>(h->data)->head; n; n = n->next) {
                    HtmlRect q = html_ObjectBounds(static_cast<DrawObject*>(n->data));
                    if (cy >= q.y && cy <= q.y + q.h) return true;
                }
        }
    return false;
}

void append_std(std::string& s, const char* fmt, int a, int b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    s += buf;
}

// Copies the converted text into a std::string so the kit's buffer can be freed here; null or a
// failed conversion gives an empty string.
std::string native(const GlxChar* s) {
    char* n = s ? glx_StringTryToNative(s) : nullptr;
    std::string out = n ? n : "";
    glx_MemFree(n);
    return out;
}

}  // namespace

HtmlRect html_ObjectBounds(DrawObject* o) {
    float b[4] = {0, 0, 0, 0};
    if (!o || ob_Bounds(o, b) != 0) return HtmlRect{0, 0, 0, 0};
    // The corners may come in either order, so they are sorted first. Position and size are then
    // cut to whole numbers separately: 10.6 to 20.4 gives x 10 and width 9.
    double x0 = std::min(b[0], b[2]), x1 = std::max(b[0], b[2]);
    double y0 = std::min(b[1], b[3]), y1 = std::max(b[1], b[3]);
    return HtmlRect{clip16(x0), clip16(y0), clip16(x1 - x0), clip16(y1 - y0)};
}

HtmlRect html_GroupBounds(Ll2List* group) {
    HtmlRect r{0, 0, 0, 0};
    bool first = true;
    for (Ll2Node* n = group ? group->head : nullptr; n; n = n->next) {
        r = union_of(r, html_ObjectBounds(static_cast<DrawObject*>(n->data)), first);
        first = false;
    }
    return r;
}

HtmlRect html_RowBounds(Ll2List* row) {
    HtmlRect r{0, 0, 0, 0};
    bool first = true;
    for (Ll2Node* n = row ? row->head : nullptr; n; n = n->next) {
        r = union_of(r, html_GroupBounds(static_cast<Ll2List*>(n->data)), first);
        first = false;
    }
    return r;
}

// Goes down row by row and group by group; the objects still belong to the scene.
void html_LayoutFree(Ll2List* layout) { ll2_destroy(layout, free_row, nullptr); }

// Returns null when no object is left to lay out or a group cannot be made. Otherwise the caller
// releases the result with html_LayoutFree; the objects list passed in is not changed.
Ll2List* html_LayoutObjects(Ll2List* objects, int snapshots) {
    std::vector<Ll2List*> groups;
    for (Ll2Node* n = objects ? objects->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        // With snapshots even blank text is kept, since all objects end up in a single group.
        if (!o || (!snapshots && blank_text(o))) continue;
        Ll2List* g = ll2_create();
        if (!g || !ll2_append(g, o)) {
            ll2_destroy(g, nullptr, nullptr);
            for (Ll2List* k : groups) ll2_destroy(k, nullptr, nullptr);
            return nullptr;
        }
        groups.push_back(g);
    }
    if (groups.empty()) return nullptr;
    // Groups whose objects overlap merge (with snapshots, all do).
    for (bool merged = true; merged;) {
        // Each merge starts the search again, because the erase shifts the indexes and the larger
        // group may now meet one that was passed over. If A meets C and B meets only C, A takes in
        // C first and then B.
        merged = false;
        for (size_t i = 0; i < groups.size() && !merged; i++)
            for (size_t j = i + 1; j < groups.size() && !merged; j++)
                if (snapshots || groups_meet(groups[i], groups[j])) {
                    ll2_splice(groups[i], groups[i]->tail, groups[j], nullptr, nullptr);
                    // Destroyed without an item callback, so the objects now listed in groups[i]
                    // live on.
                    ll2_destroy(groups[j], nullptr, nullptr);
                    groups.erase(groups.begin() + long(j));
                    merged = true;
                }
    }
    std::vector<Ll2List*> rows;
    for (Ll2List* g : groups) {
        Ll2List* r = ll2_create();
        if (r) ll2_append(r, g);
        rows.push_back(r);
    }
    // Rows on one line merge: the later row's groups go in front.
    for (bool merged = true; merged;) {
        // Restarts after each merge for the same reason as with the groups: a row that has grown
        // can share a line with rows it missed before.
        merged = false;
        for (size_t i = 0; i < rows.size() && !merged; i++)
            for (size_t j = i + 1; j < rows.size() && !merged; j++)
                if (rows[i] && rows[j] && rows_meet(rows[i], rows[j])) {
                    ll2_splice(rows[i], nullptr, rows[j], nullptr, nullptr);
                    ll2_destroy(rows[j], nullptr, nullptr);
                    rows.erase(rows.begin() + long(j));
                    merged = true;
                }
    }
    // Groups left to right; rows by their bottom edges.
    for (Ll2List* r : rows) {
        if (!r) continue;
        std::vector<Ll2List*> gs;
        for (Ll2Node* n = r->head; n; n = n->next) gs.push_back(static_cast<Ll2List*>(n->data));
        // Being stable, the sort leaves groups with equal left edges in list order, so those from
        // the later merged row stay in front.
        std::stable_sort(gs.begin(), gs.end(),
                         [](Ll2List* a, Ll2List* b) { return html_GroupBounds(a).x < html_GroupBounds(b).x; });
        size_t k = 0;
        // The nodes stay linked as they are and only their data pointers are rewritten in sorted
        // order; gs has exactly one entry per node.
        for (Ll2Node* n = r->head; n; n = n->next) n->data = gs[k++];
    }
    // A row from y 0 to 50 comes after one from y 20 to 40, though it starts higher, because only
    // the bottom edges are compared.
    std::stable_sort(rows.begin(), rows.end(), [](Ll2List* a, Ll2List* b) {
        HtmlRect ra = html_RowBounds(a), rb = html_RowBounds(b);
        return ra.y + ra.h < rb.y + rb.h;
    });
    Ll2List* layout = ll2_create();
    for (Ll2List* r : rows)
        if (r && layout) ll2_append(layout, r);
    return layout;
}

// Accepts the same link kinds as the switch in html_WriteAreas, so keep the two in step. A 1 does
// not promise an area: a link whose target scene is not found is still counted here.
int html_GroupHasLinks(Ll2List* group) {
    for (Ll2Node* n = group ? group->head : nullptr; n; n = n->next) {
        LinkRecord* r = ob_HostData(static_cast<DrawObject*>(n->data));
        if (!r) continue;
        switch (r->kind) {
        case LINK_NEXT: case LINK_PREV: case LINK_FIRST: case LINK_LAST: case LINK_GOTO: case LINK_TARGET:
            return 1;
        default:
            break;
        }
    }
    return 0;
}

// Either output may be null: map receives one text line per area, map_element one AREA child.
// Nothing is written without a presentation and current settings.
void html_WriteAreas(Presentation* p, FILE* map, HtmlElement* map_element, Ll2List* group, HtmlRect region,
                     int32_t scene_number) {
    PublishSettings* s = html_CurrentSettings();
    if (!p || !s) return;
    // If this is null, next and previous links have no starting point and are skipped, while the
    // other kinds still work.
    Scene* here = pres_SceneByNumber(p, scene_number);
    std::string base = native(s->base_name), ext = native(s->html_ext);
    for (Ll2Node* n = group ? group->head : nullptr; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        LinkRecord* r = ob_HostData(o);
        if (!r) continue;
        Scene* target = nullptr;
        std::string address, prefix;
        switch (r->kind) {
        case LINK_NEXT: target = here ? pres_NextScene(p, here) : nullptr; break;
        case LINK_PREV: target = here ? pres_PrevScene(p, here) : nullptr; break;
        case LINK_FIRST: target = pres_FirstScene(p); break;
        case LINK_LAST: target = pres_LastScene(p); break;
        case LINK_GOTO: target = pres_SceneById(p, r->scene_id); break;
        case LINK_TARGET: break;
        default: continue;
        }
        if (r->kind == LINK_TARGET) {
            address = html_EncodeUrl(html_LinkTarget(p, native(r->url)));
            if (address.empty()) continue;   // a refused address: no area
        } else {
            if (!target) continue;
            // The extension must bring its own dot, as none is added: base "show", scene 3 and
            // ".html" make "show-3.html".
            address = html_EncodeUrl(base + "-" + std::to_string(target->number) + ext);
            prefix = html_EncodeUrl(native(s->html_file_prefix));
        }
        // The prefix is used in the map file's lines only, as in "docs/show-3.html"; HREF below
        // takes the plain address. Target links leave the prefix empty.
        std::string url = prefix.empty() ? address : prefix + "/" + address;
        HtmlRect b = html_ObjectBounds(o);
        // Coordinates count from the region's top left corner, so an object at x 120 in a region
        // at x 100 gets 20.
        int x = b.x - region.x, y = b.y - region.y;
        std::string coords, line;
        const char* shape;
        if (o->kind == OB_KIND_CIRCLE) {
            // The radius is half the shorter side. A 40 by 30 box at 10,20 gives centre 30,35 and
            // radius 15: COORDS is "30,35,15", and the map line names the centre and the rim point
            // 45,35.
            int cx = x + b.w / 2, cy = y + b.h / 2, rad = std::min(b.w, b.h) / 2;
            shape = "CIRCLE";
            char buf[96];
            std::snprintf(buf, sizeof buf, "%i,%i,%d", cx, cy, rad);
            coords = buf;
            std::snprintf(buf, sizeof buf, " %i,%i %i,%i\n", cx, cy, cx + rad, cy);
            line = "circle " + url + buf;
        } else {
            PathRecord* path = ob_DevicePath(o);
            bool rect = false;
            // A rectangle is a move and three lines, with or without a fifth element that closes
            // it.
            if (path && (path->length == 4 || path->length == 5)) {
                const PathElement* e = path->elements;
                rect = e[0].type == PATH_MOVETO;
                for (uint32_t i = 1; i < 4 && rect; i++) rect = e[i].type == PATH_LINETO;
                if (path->length == 5) rect = rect && (e[4].type == PATH_CLOSEPATH || e[4].type == PATH_LINETO);
                for (uint32_t i = 0; i < 4 && rect; i++) {
                    const PathElement& a = e[i];
                    // The modulo pairs the fourth corner with the first, so the closing side is
                    // tested too. Each side must keep x or y within 0.01, which sends a rotated
                    // rectangle to the polygon branch.
                    const PathElement& c = e[(i + 1) % 4];
                    rect = std::fabs(a.x - c.x) < 0.01f || std::fabs(a.y - c.y) < 0.01f;
                }
            }
            char buf[96];
            // Without a path the bounding box stands in for the shape.
            if (rect || !path) {
                shape = "RECT";
                std::snprintf(buf, sizeof buf, "%i,%i,%i,%i", x, y, x + b.w, y + b.h);
                coords = buf;
                std::snprintf(buf, sizeof buf, " %i,%i %i,%i\n", x, y, x + b.w, y + b.h);
                line = "rect " + url + buf;
            } else {
                shape = "POLY";
                line = "poly " + url;
                // Only elements that carry a point: a closing element has none.
                for (uint32_t i = 0; i < path->length; i++) {
                    const PathElement& e = path->elements[i];
                    if (e.type != PATH_MOVETO && e.type != PATH_LINETO && e.type != PATH_CURVETO) continue;
                    // A curve adds just its own x and y, so it becomes a straight edge. Points are
                    // clipped and cut like the bounds before the shift, which keeps them in line
                    // with the region.
                    int px = int(clip16(e.x)) - region.x, py = int(clip16(e.y)) - region.y;
                    append_std(coords, coords.empty() ? "%d,%d" : ",%d,%d", px, py);
                    append_std(line, " %i,%i", px, py);
                }
                line += "\n";
                // A path with no points skips both outputs, so neither gets an area without
                // coordinates.
                if (coords.empty()) continue;
            }
        }
        if (map) std::fputs(line.c_str(), map);
        if (map_element) {
            HtmlElement* area = html_NewChild("AREA", map_element);
            // 3 is 1 + 2: a line feed before the tag, unless one is already there, and one after
            // it. If html_NewChild gave null, these setters do nothing.
            html_SetFormat(area, 3);
            html_SetEndTag(area, 0);
            html_AddAttrNative(area, "SHAPE", shape);
            html_AddAttrNative(area, "COORDS", coords.c_str());
            html_AddAttrNative(area, "HREF", address.c_str());
        }
    }
}
