// cg_pie.cpp - pies from the series, their placement, slice angles, the
// pie link and the drawing of the pies.
#include "chart/graph/cg_pie.h"

#include <cmath>
#include <cstring>

#include "chart/graph/cg_draw.h"
#include "chart/graph/cg_series.h"
#include "core/ll2.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "kit/glx_mem.h"

static void sliceFree(PieSlice* s)
{
    zchSlotClear(&s->slot);
    zchSlotClear(&s->nameLabel.slot);
    zchSlotClear(&s->valueLabel.slot);
    glx_StringFree(s->nameLabel.text);
    glx_StringFree(s->valueLabel.text);
    s->nameLabel.text = s->valueLabel.text = nullptr;
}

static void pieClear(ChartPie* p)
{
    for (int i = 0; i < p->sliceCount; i++) sliceFree(&p->slices[i]);
    delete[] p->slices;
    glx_MemFree(p->valueIndex);
    glx_MemFree(p->order);
    p->slices = nullptr;
    p->valueIndex = nullptr;
    p->order = nullptr;
    p->sliceCount = 0;
}

void zchPiesFree(ChartGraph* g)
{
    PieLayout* l = g ? g->pies : nullptr;
    if (!l) return;
    for (int i = 0; i < l->pieCount; i++) pieClear(&l->pieList[i]);
    delete[] l->pieList;
    if (l->link) {
        zchSlotClear(&l->link->line1Slot);
        zchSlotClear(&l->link->line2Slot);
        delete l->link;
    }
    glx_StringFree(l->valueFormat.prefixText);
    glx_StringFree(l->valueFormat.suffixText);
    glx_StringFree(l->percentFormat.prefixText);
    glx_StringFree(l->percentFormat.suffixText);
    delete l;
    g->pies = nullptr;
}

static double pieValue(const ChartSeries* values, int index)
{
    if (!values || !values->values || values->values->kind != 3 || index < 0 ||
        index >= values->values->count)
        return 0;
    return static_cast<const double*>(values->values->data)[index];
}

int zchPieSlicesFromSeries(ChartGraph* g, ChartPie* pie, int number)
{
    int entry = 2 * number + 1;
    if (entry >= g->seriesCount) return ZCH_ERR_MISSING;
    const ChartSeries* vs = &g->series[entry];
    int n = vs->values ? vs->values->count : 0;
    int count = 0;
    for (int k = 0; k < n; k++)
        if (pieValue(vs, k) > 0) count++;
    auto* slices = new (std::nothrow) PieSlice[count > 0 ? count : 1];
    // The number arrays are plain blocks, as the file coder makes them.
    auto* index = static_cast<int16_t*>(glx_MemTryAllocZeroed(sizeof(int16_t) * (count > 0 ? count : 1)));
    auto* order = static_cast<int16_t*>(glx_MemTryAllocZeroed(sizeof(int16_t) * (count > 0 ? count : 1)));
    if (!slices || !index || !order) {
        delete[] slices;
        glx_MemFree(index);
        glx_MemFree(order);
        return ZCH_ERR_NOMEM;
    }
    // Slices already there keep their switches (hidden, exploded) and paint.
    int keep = pie->sliceCount < count ? pie->sliceCount : count;
    for (int i = 0; i < keep; i++) {
        slices[i] = pie->slices[i];
        pie->slices[i] = PieSlice{};
    }
    pieClear(pie);
    for (int k = 0, j = 0; k < n; k++)
        if (pieValue(vs, k) > 0) {
            index[j] = int16_t(k);
            order[j] = int16_t(j);
            j++;
        }
    pie->slices = slices;
    pie->valueIndex = index;
    pie->order = order;
    pie->sliceCount = uint16_t(count);
    return 0;
}

int zchPieAllCreate(ChartGraph* g)
{
    PieLayout* l = g->pies;
    if (!l) return ZCH_ERR_MISSING;
    if (g->seriesCount % 2) {
        zchTrace("ERROR::zchPieAllCreate-uneven number of series!!\n");
        return ZCH_ERR_MISSING;
    }
    int count = g->seriesCount / 2;
    auto* list = new (std::nothrow) ChartPie[count > 0 ? count : 1];
    if (!list) return ZCH_ERR_NOMEM;
    int keep = l->pieCount < count ? l->pieCount : count;
    for (int i = 0; i < keep; i++) {
        list[i] = l->pieList[i];
        l->pieList[i] = ChartPie{};
    }
    for (int i = 0; i < l->pieCount; i++) pieClear(&l->pieList[i]);
    delete[] l->pieList;
    l->pieList = list;
    for (int i = keep; i < count; i++) {
        list[i].pieType = l->pieType;
        list[i].sortMode = l->sortMode;
        list[i].startAngle = l->startAngle;
    }
    l->pieCount = uint16_t(count);
    if (l->link) l->link->target = nullptr;
    int first = 0;
    for (int i = 0; i < count; i++) {
        int st = zchPieSlicesFromSeries(g, &list[i], i);
        if (st && !first) first = st;
    }
    return first;
}

void zchPieFit(ChartPie* pie, const ChartRect* r)
{
    pie->cx = r->x + r->w / 2;
    pie->cy = r->y + r->h / 2;
    pie->radius = 0.8 * std::fmin(r->w, r->h) / 2;
}

void zchPiePlace(ChartGraph* g, double maxTotal)
{
    PieLayout* l = g->pies;
    const ChartRect& b = g->bounds;
    l->area = ChartRect{b.x + 0.05 * b.w, b.y + 0.1 * b.h, 0.9 * b.w, 0.85 * b.h};
    const ChartRect& a = l->area;
    int visible = 0;
    for (int i = 0; i < l->pieCount; i++)
        if (!l->pieList[i].hidden) visible++;
    if (visible == 0) return;
    // Up to four pies share the area in halves or quarters; more pies get a
    // grid of as many cells as they need, so none is drawn over another.
    int cols = 1, rows = 1;
    if (visible == 2) cols = 2;
    else if (visible <= 4 && visible > 2) cols = rows = 2;
    else if (visible > 4) {
        cols = int(std::ceil(std::sqrt(double(visible))));
        rows = (visible + cols - 1) / cols;
    }
    double cw = a.w / cols, ch = a.h / rows;
    int v = 0;
    for (int i = 0; i < l->pieCount; i++) {
        ChartPie* p = &l->pieList[i];
        if (p->hidden) continue;
        ChartRect cell{a.x + (v % cols) * cw, a.y + (v / cols) * ch, cw, ch};
        zchPieFit(p, &cell);
        if (v == 0) l->radius = p->radius;
        v++;
    }
    if (l->proportional && maxTotal > 0)
        for (int i = 0; i < l->pieCount; i++) {
            ChartPie* p = &l->pieList[i];
            if (p->hidden) continue;
            double r = l->radius * p->total / maxTotal;
            p->radius = r < 50 ? 50 : r;
        }
}

static void linkGeometry(PieLayout* l, ChartPie* pie, PieLink* link, PieSlice* s)
{
    double b = s->end, r = pie->radius;
    double a1[2], a2[2];
    if (b > M_PI / 2) a1[0] = 0, a1[1] = -r, a2[0] = 0, a2[1] = r;
    else a1[0] = r * std::cos(b), a1[1] = -r * std::sin(b), a2[0] = r * std::cos(b), a2[1] = r * std::sin(b);
    ChartPie* t = link->target;
    link->line1[0] = s->cx + a1[0], link->line1[1] = s->cy + a1[1];
    link->line2[0] = s->cx + a2[0], link->line2[1] = s->cy + a2[1];
    link->line1[2] = t->cx, link->line1[3] = t->cy - t->radius;
    link->line2[2] = t->cx, link->line2[3] = t->cy + t->radius;
    (void)l;
}

int zchPieAngles(ChartGraph* g, const ChartSeries* vs, ChartPie* pie, int linkFirst)
{
    PieLayout* l = g->pies;
    int n = pie->sliceCount;
    if (pie->resort && n > 0) {
        auto* vals = static_cast<double*>(glx_MemTryAlloc(sizeof(double) * n));
        if (!vals) return ZCH_ERR_NOMEM;
        for (int i = 0; i < n; i++) {
            pie->order[i] = int16_t(i);
            vals[i] = pieValue(vs, pie->valueIndex[i]);
        }
        if (pie->sortMode == 1 || pie->sortMode == 2)
            zchSortFloats(vals, pie->order, n, pie->sortMode == 1);
        glx_MemFree(vals);
        pie->resort = 0;
    }
    double sweep, angle;
    if (pie->pieType == 4) sweep = M_PI, angle = -M_PI / 2;
    else if (pie->pieType == 3) sweep = M_PI, angle = 0;
    else sweep = 2 * M_PI, angle = pie->startAngle / 360 * 2 * M_PI;
    // A pie whose slices are all hidden has no total to share out.
    bool haveTotal = pie->total > 0;
    PieLink* link = l->link;
    bool linked = linkFirst && l->linkOn && link && pie->pieType == 0 && link->slice < n &&
                  !pie->slices[link->slice].hidden && haveTotal;
    if (linked) {
        int at = -1;
        for (int i = 0; i < n; i++)
            if (pie->order[i] == link->slice) at = i;
        if (at > 0) {
            // Rotate the order so that the linked slice comes first.
            int16_t* rotated = new (std::nothrow) int16_t[n];
            if (!rotated) return ZCH_ERR_NOMEM;
            for (int i = 0; i < n; i++) rotated[i] = pie->order[(at + i) % n];
            std::memcpy(pie->order, rotated, sizeof(int16_t) * n);
            delete[] rotated;
        }
        angle = -(pieValue(vs, pie->valueIndex[link->slice]) / pie->total) * sweep / 2;
    }
    for (int i = 0; i < n; i++) {
        PieSlice* s = &pie->slices[pie->order[i]];
        if (s->hidden) continue;
        double f = haveTotal ? pieValue(vs, pie->valueIndex[pie->order[i]]) / pie->total : 0;
        s->cx = pie->cx;
        s->cy = pie->cy;
        s->start = angle;
        s->halfSweep = sweep * f / 2;
        s->end = angle + sweep * f;
        s->percent = f * 100;
        angle = s->end;
        if (s->exploded) {
            double d = s->explodeDist / 100.0 * pie->radius;
            double m = s->end - s->halfSweep;
            s->cx += std::cos(m) * d;
            s->cy -= std::sin(m) * d;
        }
    }
    if (linked && link->target) linkGeometry(l, pie, link, &pie->slices[link->slice]);
    return 0;
}

// The value column of pie i, or null when the series table holds none for
// it: a sheet that lost columns (an odd count) keeps the pies made before,
// and a pie without its column reads every value as missing (0).
static const ChartSeries* pieValues(const ChartGraph* g, int i)
{
    int entry = 2 * i + 1;
    return g->series && entry < g->seriesCount ? &g->series[entry] : nullptr;
}

int zchPieAllLayout(ChartGraph* g)
{
    PieLayout* l = g->pies;
    if (!l) return ZCH_ERR_MISSING;
    double maxTotal = 0;
    for (int i = 0; i < l->pieCount; i++) {
        ChartPie* p = &l->pieList[i];
        if (p->hidden) continue;
        const ChartSeries* vs = pieValues(g, i);
        p->total = 0;
        for (int k = 0; k < p->sliceCount; k++)
            if (!p->slices[k].hidden) p->total += pieValue(vs, p->valueIndex[k]);
        if (p->total > maxTotal) maxTotal = p->total;
    }
    zchPiePlace(g, maxTotal);
    if (l->linkOn && l->link && !l->link->target) {
        int seen = 0;
        for (int i = 0; i < l->pieCount; i++)
            if (!l->pieList[i].hidden && ++seen == 2) l->link->target = &l->pieList[i];
    }
    int first = 0;
    bool firstPie = true;
    for (int i = 0; i < l->pieCount; i++) {
        ChartPie* p = &l->pieList[i];
        if (p->hidden) continue;
        int st = zchPieAngles(g, pieValues(g, i), p, firstPie ? 1 : 0);
        firstPie = false;
        if (st && !first) first = st;
    }
    return first;
}

int zchPieLinkSet(PieLayout* l, int pieIndex, int slice, int* changed)
{
    if (changed) *changed = 0;
    if (!l || pieIndex < 0 || pieIndex >= l->pieCount || slice < 0) return ZCH_ERR_MISSING;
    if (!l->link && !(l->link = new (std::nothrow) PieLink)) return ZCH_ERR_NOMEM;
    if (l->linkOn && l->link->slice == slice) return 0;
    ChartPie* next = nullptr;
    for (int i = pieIndex + 1; i < l->pieCount && !next; i++)
        if (!l->pieList[i].hidden) next = &l->pieList[i];
    if (!next) {
        l->linkOn = 0;
        if (changed) *changed = 1;
        return 0;
    }
    if (next->sliceCount < slice) return ZCH_ERR_MISSING;
    if (slice >= l->pieList[pieIndex].sliceCount) return ZCH_ERR_MISSING;
    l->link->target = next;
    l->link->slice = uint16_t(slice);
    l->linkOn = 1;
    if (changed) *changed = 1;
    return 0;
}

// ============================================================ drawing

static DrawObject* pieGenerate(ChartGraph* g, ChartPie* pie)
{
    PieLayout* l = g->pies;
    int n = pie->sliceCount;
    Ll2List* members = ll2_create();
    if (!members) return nullptr;
    // Back of a tilted pie first: by the distance of the middle angle from
    // the top.
    auto* order = new (std::nothrow) int16_t[n > 0 ? n : 1];
    auto* keys = static_cast<double*>(glx_MemTryAlloc(sizeof(double) * (n > 0 ? n : 1)));
    if (!order || !keys) {
        delete[] order;
        glx_MemFree(keys);
        ll2_destroy(members, nullptr, nullptr);
        return nullptr;
    }
    for (int i = 0; i < n; i++) {
        order[i] = int16_t(i);
        keys[i] = std::fabs(M_PI / 2 - (pie->slices[i].start + pie->slices[i].halfSweep));
    }
    zchSortFloats(keys, order, n, 1);
    bool failed = false;
    double tilt = l->tilt / 100.0;
    if (!(tilt > 0) || tilt > 1) tilt = 1;
    for (int k = 0; k < n && !failed; k++) {
        int i = order[k];
        PieSlice* s = &pie->slices[i];
        if (s->hidden || s->end == s->start) continue;
        double c[2] = {s->cx, s->cy};
        DrawObject* o;
        if (g->style3d == 1)
            o = zchDrawPieSlice3D(g, &s->slot, i + 1, c, s->start, s->end, pie->radius, tilt, l->depth);
        else if (g->style3d == 2)
            o = zchDrawPieSliceShadow(g, &s->slot, i + 1, c, s->start, s->end, pie->radius, tilt, 15);
        else
            o = zchDrawPieSlice(g, &s->slot, i + 1, c, s->start, s->end, pie->radius, tilt);
        if (!o) {
            failed = true;
            break;
        }
        s->slot.object = o;
        ll2_append(members, o);
    }
    delete[] order;
    glx_MemFree(keys);
    if (failed) {
        ll2_destroy(members, ob_DestroyItem, nullptr);
        return nullptr;
    }
    DrawObject* grp = zchGraphGroup(g, members, 301);
    if (!grp) ll2_destroy(members, ob_DestroyItem, nullptr);
    return grp;
}

int PieAllGenerate(ChartGraph* g, Ll2List* list)
{
    PieLayout* l = g->pies;
    for (int i = 0; l && i < l->pieCount; i++) {
        ChartPie* p = &l->pieList[i];
        if (p->hidden) continue;
        DrawObject* o = pieGenerate(g, p);
        if (!o) {
            zchTrace("ERROR::PieAllGenerate...grp is NULL pie #%d\n", i);
            return ZCH_ERR_OBJECT;
        }
        ll2_append(list, o);
    }
    return 0;
}

static int linkGenerate(ChartGraph* g, Ll2List* list)
{
    PieLayout* l = g->pies;
    if (!l->linkOn || !l->link || !l->link->target || l->pieCount == 0) return 0;
    ChartPie* first = nullptr;
    for (int i = 0; i < l->pieCount && !first; i++)
        if (!l->pieList[i].hidden) first = &l->pieList[i];
    if (!first || first->pieType != 0 || l->link->slice >= first->sliceCount ||
        first->slices[l->link->slice].hidden)
        return 0;
    PieLink* k = l->link;
    DrawObject* a = zchDrawPolyline(g, &k->line1Slot, k->line1, 2, 0, 0, 0, 0, 0, 0);
    DrawObject* b = zchDrawPolyline(g, &k->line2Slot, k->line2, 2, 0, 0, 0, 0, 0, 0);
    Ll2List* members = ll2_create();
    if (!a || !b || !members) {
        if (a) ob_Destroy(a);
        if (b) ob_Destroy(b);
        if (members) ll2_destroy(members, nullptr, nullptr);
        return ZCH_ERR_OBJECT;
    }
    k->line1Slot.object = a;
    k->line2Slot.object = b;
    ll2_append(members, a);
    ll2_append(members, b);
    DrawObject* grp = zchGraphGroup(g, members, 301);
    if (!grp) {
        ll2_destroy(members, ob_DestroyItem, nullptr);
        return ZCH_ERR_OBJECT;
    }
    ll2_append(list, grp);
    return 0;
}

int zchPieChartGenerate(ChartGraph* g)
{
    zchGraphDropAll(g);
    Ll2List* list = ll2_create();
    if (!list) return ZCH_ERR_NOMEM;
    int st = 0;
    if (!g->frameSlot.object) {
        double r[4] = {g->bounds.x, g->bounds.y, g->bounds.w, g->bounds.h};
        g->frameSlot.object = zchRectObject(g, &g->frameSlot, r, ZCH_PAINT_BACKGROUND, 0);
    }
    if (g->frameSlot.object) ll2_append(list, g->frameSlot.object);
    if (st == 0) st = linkGenerate(g, list);
    if (st == 0) st = PieAllGenerate(g, list);
    DrawObject* chart = zchGraphGroup(g, list, 300);
    if (!chart) {
        if (g->frameSlot.object) g->frameSlot.object->parent = nullptr;
        ll2_destroy(list, [](void* d, void* user) -> int {
            if (d != user) ob_Destroy(static_cast<DrawObject*>(d));
            return 0;
        }, g->frameSlot.object);
        return ZCH_ERR_OBJECT;
    }
    g->group = chart;
    return st;
}

int zchPieChartSetup(ChartGraph* g)
{
    zchPiesFree(g);
    g->pies = new (std::nothrow) PieLayout;
    if (!g->pies) return ZCH_ERR_NOMEM;
    // Errors of the pies themselves leave the chart with what was made.
    zchPieAllCreate(g);
    zchPieAllLayout(g);
    zchPieChartGenerate(g);
    return 0;
}

int zchPieChartRelayout(ChartGraph* g, int mode)
{
    if (!g->pies) return ZCH_ERR_MISSING;
    int first = 0;
    if (mode == 0) first = zchPieAllCreate(g);
    if (mode == 0 || mode == 2) {
        int st = zchPieAllLayout(g);
        if (st && !first) first = st;
    }
    int st = zchPieChartGenerate(g);
    if (st && !first) first = st;
    return first;
}
