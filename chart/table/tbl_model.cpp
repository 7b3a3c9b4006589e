// tbl_model.cpp - the table chart's record and its part objects: making
// and freeing the record and the cell texts, making the parts, placing
// them in a scene's drawing and taking them out, and reconnecting them
// after a presentation was read.
#include <cstring>

#include "chart/table/tbl_table.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "kit/glx_mem.h"
#include "text/txt_record.h"

namespace {

constexpr uint32_t kCellLocks = LK_DELETE | LK_ROTATION | LK_SCALE | LK_SHEAR | LK_SKEW;
constexpr uint32_t kFillLocks = LK_FILL | LK_FILLCOLOR | LK_FILLRULE;

// The single-precision inset of a cell's paragraphs.
constexpr float kCellIndent = 9.036125183105469f;

DrawObject* new_line(SceneChart* c, Scene* s, bool vertical, int is_edge) {
    TableChart* t = tbl_Of(c);
    if (!t || !s || !s->drawing) return nullptr;
    PathRecord* p = path_New(2);
    if (!p) return nullptr;
    path_AddElement(p, PATH_MOVETO, 0.0, 0.0);
    path_AddElement(p, PATH_LINETO, vertical ? 0.0 : 1.0, vertical ? 1.0 : 0.0);
    DrawObject* o = ob_path_New(p, s->drawing->attrs, s->drawing->obm);
    if (!o) {
        path_Free(p);
        return nullptr;
    }
    uint32_t flag = vertical ? TBL_COL_LINES : TBL_ROW_LINES;
    bool solid = is_edge ? (t->flags & TBL_BORDER) != 0 : (t->flags & flag) != 0;
    // A grid line takes the text colour of the presentation's style, as
    // the cells' texts do: black lines would vanish on a dark style.
    Presentation* owner = pres_FindByScene(s);
    if (!owner) owner = pres_Current();
    Palette* palette = owner && owner->style && owner->style->sheet ? owner->style->sheet->palette : nullptr;
    if (palette) {
        ColorValue colour{};
        pres_ColorSetIndex(&colour, palette, 3);
        AttrItem list[2] = {};
        list[0].id = AT_LINE_COLOR;
        list[0].v.p = &colour;
        list[1].id = AT_END;
        ob_SetAttrsV(o, list);
    }
    ob_SetAttrs(o, int(AT_LINE_KIND), solid ? int(PAINT_SOLID) : int(PAINT_HOLLOW), int(AT_LOCK_ON),
                int(LK_DELETE | kFillLocks), int(AT_LINE_WIDTH), 1.0, int(AT_END));
    ob_AddObserver(o, c, vertical ? tbl_ColumnLineObserver : tbl_RowLineObserver);
    return o;
}

DrawObject* new_text_object(SceneChart* c, Scene* s, TextRecord* text, bool cell) {
    TableChart* t = tbl_Of(c);
    if (!t || !s || !s->drawing || !text) return nullptr;
    const float r[4] = {0, 0, 1, 1};
    PathRecord* frame = path_NewRect(r);
    if (!frame) return nullptr;
    const float origin[2] = {0, 0};
    DrawObject* o = ob_doc_New(text, origin, frame, s->drawing->attrs, s->drawing->obm);
    if (!o) {
        path_Free(frame);
        return nullptr;
    }
    auto* d = static_cast<DocKindData*>(o->kind_data);
    if (d) {
        // The text belongs to the table (cells) or the chart (titles).
        d->doc_flags = 0x20u | 0x4u | 0x8u | 0x10u;
        if (cell && (t->flags & TBL_FIXED)) d->doc_flags &= ~(0x8u | 0x10u);
        d->v_align = cell ? t->valign : 0;
        // The table's keys while edited (its input hook on the view).
        d->placeholder_word = 2;
    }
    // The line is made hollow before the line-fill lock goes on: the lock
    // refuses every later change of the line's paint.
    ob_SetAttrs(o, int(AT_LINE_KIND), int(PAINT_HOLLOW), int(AT_LOCK_ON),
                int(kCellLocks | kFillLocks | LK_LINEFILL | LK_SHADOW), int(AT_END));
    ob_AddObserver(o, c, cell ? tbl_CellObserver : tbl_TitleObserver);
    return o;
}

void lock(DrawObject* o, uint32_t bits) {
    if (o) ob_SetAttrs(o, int(AT_LOCK_ON), int(bits), int(AT_END));
}

// Every part of the table in the chart object's member order, back to
// front: container, cells, title objects, column lines, title lines, row
// lines, edges.
template <class F>
void each_part(TableChart* t, F f) {
    if (t->container) f(t->container);
    int cells = t->cellObjects ? t->rows * t->cols : 0;
    for (int i = 0; i < cells; i++)
        if (t->cellObjects[i]) f(t->cellObjects[i]);
    for (int k = 0; k < 3; k++)
        if ((t->flags & (TBL_TITLE << k)) && t->titleObjects[k]) f(t->titleObjects[k]);
    for (int j = 0; t->colLines && j + 1 < t->cols; j++)
        if (t->colLines[j]) f(t->colLines[j]);
    for (int k = 0; k < 3; k++)
        if ((t->flags & (TBL_TITLE << k)) && t->titleLines[k]) f(t->titleLines[k]);
    for (int i = 0; t->rowLines && i + 1 < t->rows; i++)
        if (t->rowLines[i]) f(t->rowLines[i]);
    for (int e = 0; e < 4; e++)
        if (t->edges[e]) f(t->edges[e]);
}

}  // namespace

TableChart* tbl_Of(const SceneChart* c) {
    return c && c->kind == CHART_TABLE ? static_cast<TableChart*>(c->body) : nullptr;
}

TableChart* tbl_New() {
    auto* t = static_cast<TableChart*>(glx_MemTryAllocZeroed(sizeof(TableChart)));
    if (!t) return nullptr;
    t->flags = TBL_NEW_FLAGS;
    t->justification = 2;
    t->valign = 2;
    t->x = 108;
    t->y = 162;
    t->width = 576;
    t->height = 360;
    t->innerX = t->x;
    t->innerY = t->y;
    t->innerWidth = t->width;
    t->innerHeight = t->height;
    return t;
}

TableChart* tbl_NewFor(SceneChart*) { return tbl_New(); }

void tbl_Destroy(SceneChart* c) {
    TableChart* t = c && c->kind == CHART_TABLE ? static_cast<TableChart*>(c->body) : nullptr;
    if (!t) return;
    tbl_ForgetEditing(c);
    // The record leaves the chart first, so that nothing reached from the
    // destruction below (observers, the chart object's end) finds it.
    c->body = nullptr;
    glx_MemFree(t->colWidths);
    glx_MemFree(t->rowHeights);
    glx_MemFree(t->colGaps);
    glx_MemFree(t->rowGaps);
    glx_MemFree(t->cellObjects);
    int cells = t->cellTexts ? int(t->rows) * int(t->cols) : 0;
    for (int i = 0; i < cells; i++) txt_Free(t->cellTexts[i]);
    glx_MemFree(t->cellTexts);
    glx_MemFree(t->colLines);
    glx_MemFree(t->rowLines);
    glx_MemFree(t);
    if (DrawObject* o = c->object) {
        c->object = nullptr;
        auto* d = static_cast<ChartKindData*>(o->kind_data);
        if (d && d->chart == c) d->chart = nullptr;
        ob_RemoveObserver(o, c);
        // A drawing that lists it lets it go as it is destroyed.
        ob_Destroy(o);
    }
}

TextRecord* tbl_TitleText(SceneChart* c, int k) {
    if (!c) return nullptr;
    return k == 0 ? c->title : k == 1 ? c->subtitle : c->footer;
}

TextRecord* tbl_NewCellText(TableChart* t) {
    TextRecord* text = txt_New();
    if (!text) return nullptr;
    if (txt_SetSize(text, 24, 0, text->length, 2) != 0) {
        txt_Free(text);
        return nullptr;
    }
    ColorValue colour{};
    colour.kind = CLR_INDEX;
    colour.c.palette = nullptr;   // the current presentation's palette
    colour.index = 3;
    static const GlxChar kGhost[] = u"CELL";
    // The placeholder shows in the placeholder grey of outlines (45874 of
    // 65535 in each channel), never in the text's own colour.
    ColorValue ghost{};
    clr_SetRGB(&ghost, 179, 179, 179);
    if (txt_SetColor(text, &colour, 0, text->length, 2) != 0 ||
        txt_SetGhostText(text, 0, kGhost, 4, &ghost, 0, 2, 0) != 0) {
        txt_Free(text);
        return nullptr;
    }
    txt_SetParaIndents(text, t ? t->justification : 2, kCellIndent, kCellIndent, 0, 0, 0, 0, text->length, 2);
    return text;
}

DrawObject* tbl_NewCellObject(SceneChart* c, Scene* s, TextRecord* text) { return new_text_object(c, s, text, true); }
DrawObject* tbl_NewTitleObject(SceneChart* c, Scene* s, TextRecord* text) {
    return new_text_object(c, s, text, false);
}
DrawObject* tbl_NewRowLine(SceneChart* c, Scene* s, int is_edge) { return new_line(c, s, false, is_edge); }
DrawObject* tbl_NewColumnLine(SceneChart* c, Scene* s, int is_edge) { return new_line(c, s, true, is_edge); }

int tbl_AdoptPart(SceneChart* c, DrawObject* part) {
    if (!c || !c->object || !part) return -1;
    if (ob_GroupAdd(c->object, part) != 0) return -1;
    part->parent = c->object;
    return 0;
}

void tbl_DropPart(SceneChart* c, DrawObject* part) {
    if (!part) return;
    if (c && c->object && part->parent == c->object) ob_GroupRemove(c->object, part);
    ob_RemoveObserver(part, c);
    ob_Destroy(part);
}

Vrect* tbl_DrawingOf(SceneChart*, Scene* s) { return s ? s->drawing : nullptr; }

namespace {

// Makes the container, the parts that the record names and the chart
// object.  0, or -1 with nothing made.
int make_parts(SceneChart* c, Scene* s) {
    TableChart* t = tbl_Of(c);
    Ll2List* list = ll2_create();
    if (!list) return -1;
    bool ok = true;
    auto add = [&](DrawObject* o) {
        if (!o || !ll2_append(list, o)) {
            if (o) ob_Destroy(o);
            ok = false;
        }
        return o;
    };
    const float r[4] = {t->x, t->y, t->x + t->width, t->y + t->height};
    PathRecord* p = path_NewRect(r);
    DrawObject* box = p ? ob_path_New(p, s->drawing->attrs, s->drawing->obm) : nullptr;
    if (p && !box) path_Free(p);
    if (box) {
        uint32_t locks = LK_DELETE | LK_SELECTION | LK_LINEFILL;
        if (t->flags & TBL_FIXED) locks |= LK_TRANSLATION | LK_ROTATION | LK_SCALE | LK_SHEAR | LK_SKEW;
        ob_SetAttrs(box, int(AT_LINE_KIND), int(PAINT_HOLLOW), int(AT_LOCK_ON), int(locks), int(AT_END));
        ob_AddObserver(box, c, tbl_ContainerObserver);
    }
    t->container = add(box);
    if (ok) tbl_FrameFromContainer(t->container, t);
    int cells = t->cellObjects ? t->rows * t->cols : 0;
    for (int i = 0; ok && i < cells; i++) t->cellObjects[i] = add(tbl_NewCellObject(c, s, t->cellTexts[i]));
    for (int i = 0; ok && t->rowLines && i + 1 < t->rows; i++) {
        t->rowLines[i] = add(tbl_NewRowLine(c, s, 0));
        t->rowGaps[i] = 1.0f;
    }
    for (int j = 0; ok && t->colLines && j + 1 < t->cols; j++) {
        t->colLines[j] = add(tbl_NewColumnLine(c, s, 0));
        t->colGaps[j] = 1.0f;
    }
    for (int k = 0; ok && k < 3; k++) {
        if (!(t->flags & (TBL_TITLE << k))) continue;
        t->titleObjects[k] = add(tbl_NewTitleObject(c, s, tbl_TitleText(c, k)));
        if (ok) t->titleLines[k] = add(tbl_NewRowLine(c, s, 0));
        t->titleGaps[k] = 1.0f;
    }
    for (int e = 0; ok && e < 4; e++) {
        t->edges[e] = add(e < 2 ? tbl_NewRowLine(c, s, 1) : tbl_NewColumnLine(c, s, 1));
        t->edgeWidths[e] = 1.0f;
    }
    DrawObject* chart = ok ? ob_chart_New(nullptr, s->drawing->attrs, s->drawing->obm, c) : nullptr;
    if (!chart) {
        // Nothing stays: the table is as it was before.
        for (Ll2Node* n = list->head; n; n = n->next) {
            auto* o = static_cast<DrawObject*>(n->data);
            ob_RemoveObserver(o, c);
            ob_Destroy(o);
        }
        ll2_destroy(list, nullptr, nullptr);
        int n = t->cellObjects ? t->rows * t->cols : 0;
        for (int i = 0; i < n; i++) t->cellObjects[i] = nullptr;
        for (int i = 0; t->rowLines && i + 1 < t->rows; i++) t->rowLines[i] = nullptr;
        for (int j = 0; t->colLines && j + 1 < t->cols; j++) t->colLines[j] = nullptr;
        t->container = nullptr;
        for (int k = 0; k < 3; k++) t->titleObjects[k] = t->titleLines[k] = nullptr;
        for (int e = 0; e < 4; e++) t->edges[e] = nullptr;
        return -1;
    }
    c->object = chart;
    ob_AddObserver(chart, c, tbl_ChartObjectObserver);
    // Never ungrouped: the parts stay in the chart object, which alone
    // ends them with the table.
    lock(chart, LK_GROUP | LK_EDITOR);
    // The chart object's members, back to front.
    each_part(t, [&](DrawObject* o) { tbl_AdoptPart(c, o); });
    ll2_destroy(list, nullptr, nullptr);
    return 0;
}

}  // namespace

int tbl_PlaceInScene(SceneChart* c, Scene* s) {
    TableChart* t = tbl_Of(c);
    if (!t || !s || !s->drawing) return -1;
    bool made = false;
    if (!c->object) {
        if (make_parts(c, s) != 0) return -1;
        made = true;
    }
    bool placed = false;
    if (!(t->flags & TBL_PLACED) && !c->object->list_node) {
        t->flags |= TBL_PLACED;
        Vrect* v = s->drawing;
        ve_ExitLayers(v);
        DrawObject* o = c->object;
        auto* anchor = static_cast<DrawObject*>(o->owner);
        o->owner = nullptr;
        int rc;
        // A table made just now goes in front of what the scene holds, as
        // every new object does (behind a chart it would not be seen).
        // A table taken out goes back just behind the object that stood in
        // front of it, so that it keeps its place among the others.
        if (anchor == o || made) rc = ve_InsertObjectBefore(v, nullptr, o);              // the very front
        else if (anchor && anchor->list_node && ve_HasObject(v, anchor)) rc = ve_InsertObjectBefore(v, anchor, o);
        else rc = ve_InsertObjectAfter(v, nullptr, o);                                    // the very back
        if (rc != 0) {
            t->flags &= ~TBL_PLACED;
            return -1;
        }
        placed = true;
    }
    if (made) tbl_SizeEvenly(t);
    if (made || placed) tbl_Relayout(c, s, nullptr, 1, 1);
    return 0;
}

int tbl_RemoveFromScene(SceneChart* c, Scene* s) {
    TableChart* t = tbl_Of(c);
    if (!t || !(t->flags & TBL_PLACED) || !c->object || !c->object->list_node || !s || !s->drawing) return 0;
    Vrect* v = s->drawing;
    if (!ve_HasObject(v, c->object)) return 0;
    t->flags &= ~TBL_PLACED;
    DrawObject* o = c->object;
    DrawObject* in_front = ve_NextObject(o);
    ve_ExitLayers(v);
    // No part stays in the selection of a drawing it has left.
    each_part(t, [&](DrawObject* part) {
        if (ve_IsSelected(v, part)) ve_DeselectObject(v, part, 0);
    });
    ve_RepaintObject(v, o);
    auto* d = static_cast<ChartKindData*>(o->kind_data);
    SceneChart* kept = d ? d->chart : nullptr;
    if (d) d->chart = nullptr;     // the removal is not the user's deletion
    ve_RemoveObject(v, o, 1);
    if (d) d->chart = kept;
    // The neighbour it goes back behind; itself when it was the front.
    o->owner = in_front ? in_front : o;
    vr_repaint_views(v);
    return 0;
}

void tbl_RegisterObservers(SceneChart* c, int placed) {
    TableChart* t = tbl_Of(c);
    if (!t) return;
    if (placed) t->flags |= TBL_PLACED;
    else t->flags &= ~TBL_PLACED;
    DrawObject* chart = c->object;
    if (!chart || chart->kind != OB_KIND_CHART) return;
    // Parts must be the chart object's own members: a part held elsewhere
    // (a damaged file) could be freed under the table.
    auto own = [&](DrawObject*& o) {
        if (o && o->parent != chart) o = nullptr;
    };
    int cells = t->cellObjects ? t->rows * t->cols : 0;
    for (int i = 0; i < cells; i++) own(t->cellObjects[i]);
    for (int i = 0; t->rowLines && i + 1 < t->rows; i++) own(t->rowLines[i]);
    for (int j = 0; t->colLines && j + 1 < t->cols; j++) own(t->colLines[j]);
    own(t->container);
    for (int k = 0; k < 3; k++) {
        own(t->titleObjects[k]);
        own(t->titleLines[k]);
    }
    for (int e = 0; e < 4; e++) own(t->edges[e]);
    lock(chart, LK_GROUP | LK_EDITOR);
    ob_RemoveObserver(chart, c);
    ob_AddObserver(chart, c, tbl_ChartObjectObserver);
    auto observe = [&](DrawObject* o, uint32_t locks, ObserverFn fn) {
        if (!o) return;
        lock(o, locks);
        ob_RemoveObserver(o, c);
        ob_AddObserver(o, c, fn);
    };
    // Cells and titles take the table's keys while edited: files written
    // before the table marked them (placeholder word 0 there) too.
    auto mark = [](DrawObject* o) {
        if (o && o->kind == OB_KIND_TEXT && o->kind_data) static_cast<DocKindData*>(o->kind_data)->placeholder_word = 2;
    };
    for (int i = 0; i < cells; i++) mark(t->cellObjects[i]);
    for (int k = 0; k < 3; k++) mark(t->titleObjects[k]);
    observe(t->container, LK_DELETE | LK_SELECTION | LK_LINEFILL, tbl_ContainerObserver);
    for (int k = 0; k < 3; k++)
        if (t->flags & (TBL_TITLE << k))
            observe(t->titleObjects[k], kCellLocks | LK_LINEFILL | kFillLocks, tbl_TitleObserver);
    for (int i = 0; i < cells; i++)
        observe(t->cellObjects[i], kCellLocks | LK_LINEFILL | LK_FILL | LK_FILLCOLOR, tbl_CellObserver);
    for (int i = 0; t->rowLines && i + 1 < t->rows; i++) observe(t->rowLines[i], LK_DELETE, tbl_RowLineObserver);
    for (int k = 0; k < 3; k++) observe(t->titleLines[k], LK_DELETE, tbl_RowLineObserver);
    for (int j = 0; t->colLines && j + 1 < t->cols; j++)
        observe(t->colLines[j], LK_DELETE, tbl_ColumnLineObserver);
    for (int e = 0; e < 4; e++)
        observe(t->edges[e], LK_DELETE, e < 2 ? tbl_RowLineObserver : tbl_ColumnLineObserver);
}
