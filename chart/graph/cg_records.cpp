// cg_records.cpp - the chart records of presentation files (see
// cg_records.h and docs/presentation-file.md for the wire layout).
//
// Each body coder codes its fields in file order and stops at the first
// failing one.  In memory the records hold doubles and wider words than the
// wire; the helpers below move one field between its memory width and its
// wire form, and leave the record alone in the free direction.  Arrays
// whose elements change form on the way (series points, legend swatch
// points) are coded here; every other array goes through
// qxdr_shared_array.
#include "chart/graph/cg_records.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "chart/graph/cg_draw.h"

#include "core/qxdr.h"
#include "core/qxdr_kit.h"
#include "core/status.h"
#include "drawing/vr_vrect.h"
#include "kit/glx_mem.h"
#include "kit/glx_string.h"

#define FAIL(st) KV_DAMAGE("zchqxdr", (st))
#define TRY(expr) QXDR_TRY("zchqxdr", expr)

namespace {

// ---- fields -----------------------------------------------------------------
int code_bool(QxdrStream* s, uint32_t* v) {
    int32_t w = *v ? 1 : 0;
    TRY(qxdr_bool(s, &w));
    if (s->dir == QXDR_DECODE) *v = (uint32_t)w;
    return 0;
}
int code_bool(QxdrStream* s, int32_t* v) { return code_bool(s, reinterpret_cast<uint32_t*>(v)); }

int code_enum(QxdrStream* s, uint32_t* v) {
    int32_t w = (int32_t)*v;
    TRY(qxdr_enum(s, &w));
    if (s->dir == QXDR_DECODE) *v = (uint32_t)w;
    return 0;
}
int code_enum(QxdrStream* s, int32_t* v) { return code_enum(s, reinterpret_cast<uint32_t*>(v)); }

int code_i16(QxdrStream* s, int16_t* v) { return qxdr_short(s, v); }
int code_u16(QxdrStream* s, uint16_t* v) { return qxdr_u_short(s, v); }
// A count held signed in memory and unsigned on the wire; a negative count
// writes 0, and a count past the signed range reads as damage.
int code_u16(QxdrStream* s, int16_t* v) {
    uint16_t w = *v > 0 ? (uint16_t)*v : 0;
    TRY(qxdr_u_short(s, &w));
    if (s->dir == QXDR_DECODE) {
        if (w > 0x7FFF) return FAIL(QXDR_ERR_BOUND);
        *v = (int16_t)w;
    }
    return 0;
}

int code_float(QxdrStream* s, double* v) {
    float f = (float)*v;
    TRY(qxdr_float(s, &f));
    if (s->dir == QXDR_DECODE) *v = f;
    return 0;
}

int code_point(QxdrStream* s, double* x, double* y) {
    if (s->dir == QXDR_FREE) return 0;
    float p[2] = {(float)*x, (float)*y};
    TRY(qxdr_kit_fpoint(s, p));
    if (s->dir == QXDR_DECODE) {
        *x = p[0];
        *y = p[1];
    }
    return 0;
}

int code_frect(QxdrStream* s, double* r) {
    if (s->dir == QXDR_FREE) return 0;
    float f[4] = {(float)r[0], (float)r[1], (float)r[2], (float)r[3]};
    TRY(qxdr_kit_frect(s, f));
    if (s->dir == QXDR_DECODE)
        for (int i = 0; i < 4; i++) r[i] = f[i];
    return 0;
}
int code_rect(QxdrStream* s, ChartRect* r) {
    double v[4] = {r->x, r->y, r->w, r->h};
    TRY(code_frect(s, v));
    if (s->dir == QXDR_DECODE) *r = ChartRect{v[0], v[1], v[2], v[3]};
    return 0;
}

// ---- ownership ---------------------------------------------------------------
// A reference that the holder owns: in a decode it must be new (or null).
// A back-reference would give the record a second owner.
int own_reference(QxdrStream* s, void** pp, size_t size, QxdrCoder coder) {
    uint32_t before = s->next_id;
    TRY(qxdr_reference(s, pp, size, coder));
    if (s->dir == QXDR_DECODE && *pp && s->next_id == before) {
        *pp = nullptr;
        return FAIL(QXDR_ERR_RECORD_ID);
    }
    return 0;
}

// An owned array of count elements in place (count: the record's count
// field).  Writing: a null or empty array is the empty back-reference.
// Reading: a back-reference other than the empty one is refused, and a
// non-empty array must hold exactly count elements.
int own_array(QxdrStream* s, void** pp, int count, size_t elem, QxdrCoder coder) {
    if (count < 0) count = 0;
    if (s->dir == QXDR_ENCODE) {
        void* p = count > 0 ? *pp : nullptr;
        uint32_t n = p ? (uint32_t)count : 0;
        return qxdr_shared_array(s, &p, &n, 0, elem, coder);
    }
    if (s->dir == QXDR_FREE) {
        uint32_t n = (uint32_t)count;
        if (!*pp) return 0;
        TRY(qxdr_shared_array(s, pp, &n, 0, elem, coder));
        *pp = nullptr;
        return 0;
    }
    uint32_t before = s->next_id;
    uint32_t n = 0;
    *pp = nullptr;
    TRY(qxdr_shared_array(s, pp, &n, (uint32_t)count, elem, coder));
    if (!*pp) return 0;
    if (s->next_id == before) {
        *pp = nullptr;
        return FAIL(QXDR_ERR_ARRAY);
    }
    if (n != (uint32_t)count) {
        // Fewer elements than the record counts: free them and refuse.
        s->dir = QXDR_FREE;
        qxdr_shared_array(s, pp, &n, 0, elem, coder);
        s->dir = QXDR_DECODE;
        *pp = nullptr;
        return FAIL(QXDR_ERR_ARRAY);
    }
    return 0;
}

// The kinds of the arrays coded here (their id-table tags).
char kPointsKind;
char kSwatchKind;

// An array of `count` entries of `width` doubles in memory, each coded on
// the wire as a kit point (wire 2) or a kit float rectangle (wire 4) from
// its first numbers; decoding makes entries of the full width, zeroed
// beyond what the wire holds.  `pairs`: the legend's packing of two
// points to a rectangle (entry k's point is numbers 2k and 2k + 1 of the
// memory, which holds 2 x count numbers).
int converted_array(QxdrStream* s, double** pp, int count, int width, int wire, const void* kind,
                    bool pairs) {
    if (count < 0) count = 0;
    const size_t tag = (size_t)width * sizeof(double);
    switch (s->dir) {
    case QXDR_ENCODE: {
        double* p = count > 0 ? *pp : nullptr;
        if (!p) {
            int32_t seen = 1;
            uint32_t id = 0;
            TRY(qxdr_bool(s, &seen));
            return qxdr_u_int(s, &id);
        }
        int32_t seen = 0;
        uint32_t n = (uint32_t)count;
        TRY(qxdr_bool(s, &seen));
        TRY(qxdr_u_int(s, &n));
        TRY(qxdr_register_kind(s, p, n, kind, tag));
        const int points = count * 2;   // numbers the memory holds (pairs)
        for (int i = 0; i < count; i++) {
            double v[4] = {0, 0, 0, 0};
            for (int k = 0; k < wire; k++) {
                int at = pairs ? i * 4 + k : i * width + k;
                if (!pairs || at < points) v[k] = p[at];
            }
            TRY(wire == 4 ? code_frect(s, v) : code_point(s, &v[0], &v[1]));
        }
        return 0;
    }
    case QXDR_FREE: {
        double* p = *pp;
        if (p && !qxdr_skip_free(s, p)) {
            qxdr_mark_freed(s, p);
            glx_MemFree(p);
        }
        *pp = nullptr;
        return 0;
    }
    default: {
        *pp = nullptr;
        int32_t seen = 0;
        uint32_t n = 0;
        TRY(qxdr_bool(s, &seen));
        TRY(qxdr_u_int(s, &n));
        if (seen) return n == 0 ? 0 : FAIL(QXDR_ERR_ARRAY);
        if (n > (uint32_t)count) return FAIL(QXDR_ERR_BOUND);
        if (n != (uint32_t)count) return FAIL(QXDR_ERR_ARRAY);
        // The writer codes an empty array as the empty back-reference.
        if (n == 0) return FAIL(QXDR_ERR_ARRAY);
        if (!qxdr_can_hold(s, (uint64_t)n * 12)) return FAIL(QXDR_ERR_IO);
        size_t numbers = pairs ? (size_t)n * 2 : (size_t)n * width;
        auto* p = static_cast<double*>(glx_MemTryAllocZeroed(numbers * sizeof(double)));
        if (!p) return FAIL(QXDR_ERR_NOMEM);
        if (qxdr_register_kind(s, p, n, kind, tag)) {
            glx_MemFree(p);
            return FAIL(QXDR_ERR_NOMEM);
        }
        for (uint32_t i = 0; i < n; i++) {
            double v[4] = {0, 0, 0, 0};
            int r = wire == 4 ? code_frect(s, v) : code_point(s, &v[0], &v[1]);
            if (r) {
                qxdr_mark_freed(s, p);
                glx_MemFree(p);
                return FAIL(r);
            }
            for (int k = 0; k < wire; k++) {
                size_t at = pairs ? (size_t)i * 4 + k : (size_t)i * width + k;
                if (at < numbers) p[at] = v[k];
            }
        }
        *pp = p;
        return 0;
    }
    }
}

// ---- element coders for qxdr_shared_array -----------------------------------
int slot_elem(QxdrStream* s, void* v) { return zchQxdrSlot(s, static_cast<ChartSlot*>(v)); }
int text_elem(QxdrStream* s, void* v) { return zchQxdrTextItem(s, static_cast<ChartTextItem*>(v)); }
int label_elem(QxdrStream* s, void* v) {
    auto* l = static_cast<DataLabel*>(v);
    TRY(zchQxdrSlot(s, &l->slot));
    TRY(qxdr_kit_string(s, &l->text));
    return code_point(s, &l->x, &l->y);
}
int series_elem(QxdrStream* s, void* v) { return zchQxdrSeries(s, static_cast<ChartSeries*>(v)); }
int slice_elem(QxdrStream* s, void* v) { return zchQxdrSlice(s, static_cast<PieSlice*>(v)); }
int pie_elem(QxdrStream* s, void* v) { return zchQxdrPie(s, static_cast<ChartPie*>(v)); }
int u16_elem(QxdrStream* s, void* v) { return qxdr_u_short(s, static_cast<uint16_t*>(v)); }
int float_elem(QxdrStream* s, void* v) { return qxdr_float(s, static_cast<float*>(v)); }

// ---- record coders for qxdr_reference -----------------------------------------
int numformat_body(QxdrStream* s, void* v) { return zchQxdrNumFormat(s, static_cast<ChartNumFormat*>(v)); }
int slot_body(QxdrStream* s, void* v) { return zchQxdrSlot(s, static_cast<ChartSlot*>(v)); }
int text_body(QxdrStream* s, void* v) { return zchQxdrTextItem(s, static_cast<ChartTextItem*>(v)); }
int legend_body(QxdrStream* s, void* v) { return zchQxdrLegend(s, static_cast<LegendLayout*>(v)); }
int series_body(QxdrStream* s, void* v) { return zchQxdrSeries(s, static_cast<ChartSeries*>(v)); }
int goal_body(QxdrStream* s, void* v) { return zchQxdrGoalBand(s, static_cast<GoalBand*>(v)); }
int band_body(QxdrStream* s, void* v) { return zchQxdrBand(s, static_cast<ChartBand*>(v)); }
int axis_body(QxdrStream* s, void* v) { return zchQxdrAxis(s, static_cast<ChartAxis*>(v)); }
int axes_body(QxdrStream* s, void* v) { return zchQxdrAxisLayout(s, static_cast<AxisLayout*>(v)); }
int pie_body(QxdrStream* s, void* v) { return zchQxdrPie(s, static_cast<ChartPie*>(v)); }
int link_body(QxdrStream* s, void* v) { return zchQxdrPieLink(s, static_cast<PieLink*>(v)); }
int pies_body(QxdrStream* s, void* v) { return zchQxdrPieLayout(s, static_cast<PieLayout*>(v)); }
int graph_body(QxdrStream* s, void* v) {
    auto* g = static_cast<ChartGraph*>(v);
    // A graph being read is made zeroed: the title texts' shares of the
    // chart's height, which the file does not hold, get their defaults
    // (at 0 every text of the chart fell to the smallest size at its next
    // layout).
    if (s->dir == QXDR_DECODE) {
        const ChartGraph defaults{};
        g->titleRatio = defaults.titleRatio;
        g->subtitleRatio = defaults.subtitleRatio;
        g->footnoteRatio = defaults.footnoteRatio;
        g->justRead = 1;
    }
    if (s->dir == QXDR_FREE && g->titleLabel) {
        // The title label given on reading (below) goes with the record.
        glx_StringFree(g->titleLabel->text);
        zchSlotClear(&g->titleLabel->slot);
        delete g->titleLabel;
        g->titleLabel = nullptr;
    }
    const int st = zchQxdrGraph(s, g);
    // Every graph has its title label (its name, "GRAPH CHART"), which
    // the records do not carry; the plot area leaves room for it, so a
    // graph read back (from a file, or the copy an undo step keeps) lays
    // out as it did before.
    if (st == 0 && s->dir == QXDR_DECODE && !g->titleLabel) {
        auto* t = new (std::nothrow) ChartTextItem;
        if (!t || !(t->text = glx_StringTryFromNative("GRAPH CHART"))) {
            delete t;
            return FAIL(QXDR_ERR_NOMEM);
        }
        g->titleLabel = t;
    }
    return st;
}

int own_attrs(QxdrStream* s, AttrSet** set) {
    uint32_t before = s->next_id;
    TRY(ob_QxdrAttrSetRef(s, set));
    if (s->dir == QXDR_DECODE && *set && s->next_id == before) {
        *set = nullptr;
        return FAIL(QXDR_ERR_RECORD_ID);
    }
    return 0;
}

// Two points or two slots written in place in the counted-array form.
int inline_pair(QxdrStream* s, void* where, QxdrCoder coder, size_t elem) {
    if (s->dir == QXDR_FREE) {
        TRY(coder(s, where));
        return coder(s, static_cast<char*>(where) + elem);
    }
    int32_t seen = 0;
    uint32_t n = 2;
    TRY(qxdr_bool(s, &seen));
    TRY(qxdr_u_int(s, &n));
    if (s->dir == QXDR_DECODE && (seen || n != 2)) return FAIL(QXDR_ERR_ARRAY);
    if (qxdr_register_kind(s, where, 2, (const void*)coder, elem)) return FAIL(QXDR_ERR_NOMEM);
    TRY(coder(s, where));
    return coder(s, static_cast<char*>(where) + elem);
}
int line_point(QxdrStream* s, void* v) {
    auto* p = static_cast<double*>(v);
    return code_point(s, &p[0], &p[1]);
}

}  // namespace

// ---- slots, texts, formats --------------------------------------------------------
int zchQxdrSlot(QxdrStream* s, ChartSlot* slot) {
    TRY(own_attrs(s, &slot->attrs));
    TRY(own_attrs(s, &slot->attrs2));
    return code_i16(s, &slot->slotFlags);
}

int zchQxdrSlotWithObject(QxdrStream* s, ChartSlot* slot) {
    TRY(ob_QxdrObjectRef(s, &slot->object));
    return zchQxdrSlot(s, slot);
}

int zchQxdrTextItem(QxdrStream* s, ChartTextItem* item) {
    TRY(zchQxdrSlot(s, &item->slot));
    TRY(qxdr_kit_string(s, &item->text));
    return code_point(s, &item->x, &item->y);
}

int zchQxdrNumFormat(QxdrStream* s, ChartNumFormat* f) {
    TRY(code_enum(s, &f->kind));
    TRY(code_u16(s, &f->decimals));
    TRY(code_float(s, &f->multiplier));
    TRY(qxdr_wide_string(s, &f->prefixText));
    TRY(qxdr_wide_string(s, &f->suffixText));
    // The engine writes number text itself: no formatter is kept.
    if (s->dir == QXDR_DECODE) f->kitFormat = nullptr;
    return 0;
}

// ---- legend ---------------------------------------------------------------------------
int zchQxdrLegend(QxdrStream* s, LegendLayout* l) {
    TRY(code_bool(s, &l->horizontal));
    TRY(code_bool(s, &l->frameOn));
    double r[4] = {l->x, l->y, l->w, l->h};
    TRY(code_frect(s, r));
    if (s->dir == QXDR_DECODE) {
        l->x = r[0];
        l->y = r[1];
        l->w = r[2];
        l->h = r[3];
    }
    TRY(zchQxdrSlot(s, &l->frameSlot));
    TRY(code_i16(s, &l->count));
    if (s->dir == QXDR_DECODE && l->count < 0) return FAIL(QXDR_ERR_BOUND);
    if (s->dir == QXDR_FREE) {
        // Not on the wire: the series of each entry, made after reading.
        glx_MemFree(l->entrySeries);
        l->entrySeries = nullptr;
    }
    TRY(own_array(s, reinterpret_cast<void**>(&l->swatchSlots), l->count, sizeof(ChartSlot), slot_elem));
    TRY(own_array(s, reinterpret_cast<void**>(&l->names), l->count, sizeof(ChartTextItem), text_elem));
    // count rectangles, two swatch centres to a rectangle: the memory holds
    // 2 x count numbers, so only the first half of the rectangles carry
    // points and the rest are written as zeros.
    return converted_array(s, &l->swatchPoints, l->count, 2, 4, &kSwatchKind, true);
}

// ---- series -----------------------------------------------------------------------------
int zchQxdrSeries(QxdrStream* s, ChartSeries* sr) {
    TRY(qxdr_short(s, reinterpret_cast<int16_t*>(&sr->code)));
    TRY(qxdr_wide_string(s, &sr->name));
    TRY(code_i16(s, &sr->depthSlot));
    TRY(own_attrs(s, &sr->attrs));
    TRY(code_bool(s, &sr->hidden));
    TRY(code_enum(s, &sr->axisIndex));
    // The axis is shared with the layout or with other series; the graph
    // checks where a back-reference points once the series are read.
    TRY(zchQxdrAxisRef(s, &sr->axis));
    TRY(code_u16(s, &sr->pointCount));
    // Bars hold rectangles; hi-lo entries six numbers of which the wire
    // keeps the first two (the layout makes them again); others points.
    const int family = zchCodeFamily(sr->code);
    const int width = family == ZCH_FAMILY_BARS ? 4 : family == ZCH_FAMILY_HILO ? 6 : 2;
    const int wire = family == ZCH_FAMILY_BARS ? 4 : 2;
    TRY(converted_array(s, &sr->points, sr->pointCount, width, wire, &kPointsKind, false));
    TRY(code_u16(s, &sr->itemCount));
    TRY(own_array(s, reinterpret_cast<void**>(&sr->itemSlots), sr->itemCount, sizeof(ChartSlot), slot_elem));
    if (s->dir == QXDR_DECODE) sr->oldItemCount = sr->itemCount;
    TRY(code_enum(s, &sr->lineShape));
    TRY(code_enum(s, &sr->curve));
    TRY(code_bool(s, &sr->markers));
    char marker = (char)(sr->marker & 0xFF);
    TRY(qxdr_char(s, &marker));
    if (s->dir == QXDR_DECODE) sr->marker = (uint8_t)marker;
    TRY(code_u16(s, &sr->markerSize));
    TRY(code_bool(s, &sr->labelsOn));
    TRY(code_enum(s, &sr->labelOption));
    TRY(code_u16(s, &sr->labelAngle));
    TRY(code_enum(s, &sr->labelPlace));
    TRY(own_reference(s, reinterpret_cast<void**>(&sr->labelFormat), sizeof(ChartNumFormat), numformat_body));
    TRY(code_bool(s, &sr->inTable));
    TRY(code_u16(s, &sr->labelCount));
    TRY(own_array(s, reinterpret_cast<void**>(&sr->labels), sr->labelCount, sizeof(DataLabel), label_elem));
    TRY(code_u16(s, &sr->extraCount));
    TRY(own_array(s, reinterpret_cast<void**>(&sr->extraShorts), sr->extraCount, sizeof(int16_t), u16_elem));
    TRY(own_array(s, reinterpret_cast<void**>(&sr->extraFloats), sr->extraCount, sizeof(float), float_elem));
    if (s->dir == QXDR_DECODE) sr->statsDirty = 1;
    return 0;
}

// ---- axes ---------------------------------------------------------------------------------
int zchQxdrAxis(QxdrStream* s, ChartAxis* a) {
    TRY(code_enum(s, &a->kind));
    TRY(zchQxdrSlot(s, &a->lineSlot));
    TRY(code_point(s, &a->originX, &a->originY));
    TRY(code_float(s, &a->span));
    TRY(code_bool(s, &a->linear));
    TRY(code_enum(s, &a->majorPos));
    TRY(code_enum(s, &a->minorPos));
    TRY(code_enum(s, &a->manual));
    TRY(code_float(s, &a->max));
    TRY(code_float(s, &a->min));
    TRY(code_float(s, &a->step));
    TRY(code_float(s, &a->majorStep));
    TRY(code_float(s, &a->minorStep));
    TRY(code_float(s, &a->spare));
    TRY(code_u16(s, &a->minorCount));
    TRY(code_float(s, &a->scale));
    TRY(code_bool(s, &a->majorTicks));
    TRY(code_bool(s, &a->minorTicks));
    TRY(zchQxdrTextItem(s, &a->title));
    TRY(code_bool(s, &a->labelsOn));
    TRY(code_enum(s, &a->labelPos));
    TRY(own_reference(s, reinterpret_cast<void**>(&a->labelFormat), sizeof(ChartNumFormat), numformat_body));
    TRY(code_i16(s, &a->labelAngle));
    // The spare word carries the grid style, marked as ours, unless it
    // holds a value of its own.
    uint32_t spare = a->spareWord;
    if (s->dir == QXDR_ENCODE && spare == 0 && a->gridStyle != 0) spare = ZCH_SPARE_MARK | (a->gridStyle & 0xFF);
    TRY(code_enum(s, &spare));
    if (s->dir == QXDR_DECODE) {
        if ((spare & 0xFFFF0000u) == ZCH_SPARE_MARK) {
            a->gridStyle = (spare & 0xFF) <= 3 ? spare & 0xFF : 0;
            a->spareWord = 0;
        } else {
            a->spareWord = spare;
        }
    }
    int16_t ticks = (int16_t)a->tickCount;
    TRY(code_i16(s, &ticks));
    if (s->dir == QXDR_DECODE) {
        if (ticks < 0) return FAIL(QXDR_ERR_BOUND);
        a->tickCount = (uint16_t)ticks;
    }
    TRY(own_array(s, reinterpret_cast<void**>(&a->tickLabels), a->tickCount, sizeof(ChartTextItem), text_elem));
    TRY(code_bool(s, &a->gridOn));
    return own_reference(s, reinterpret_cast<void**>(&a->gridSlot), sizeof(ChartSlot), slot_body);
}

int zchQxdrBand(QxdrStream* s, ChartBand* b) {
    TRY(zchQxdrSlot(s, &b->slot));
    if (s->dir == QXDR_FREE) return 0;
    TRY(qxdr_kit_frect(s, b->rect));
    TRY(qxdr_enum(s, &b->word));
    return qxdr_bool(s, &b->flag);
}

int zchQxdrGoalBand(QxdrStream* s, GoalBand* g) {
    TRY(zchQxdrSlot(s, &g->slot));
    TRY(code_float(s, &g->upper));
    return code_float(s, &g->lower);
}

namespace {
// The switches of a layout carried by its band record.
enum { BAND_GOAL = 1, BAND_NOT_NA = 2, BAND_NO_LABELS = 4 };
}  // namespace

int zchQxdrAxisLayout(QxdrStream* s, AxisLayout* l) {
    TRY(code_point(s, &l->originX, &l->originY));
    TRY(code_bool(s, &l->vertical));
    TRY(code_bool(s, &l->centredX));
    TRY(code_u16(s, &l->barWidth));
    TRY(code_u16(s, &l->barOverlap));
    TRY(own_reference(s, reinterpret_cast<void**>(&l->xAxis), sizeof(ChartAxis), axis_body));
    TRY(own_reference(s, reinterpret_cast<void**>(&l->y1Axis), sizeof(ChartAxis), axis_body));
    TRY(code_bool(s, &l->y2On));
    // The third axis repeats the x axis; reading, anything else is damage.
    ChartAxis* third = l->xAxis;
    TRY(zchQxdrAxisRef(s, &third));
    if (s->dir == QXDR_DECODE && third != l->xAxis) {
        if (third && !qxdr_skip_free(s, third)) {
            s->dir = QXDR_FREE;
            zchQxdrAxisRef(s, &third);
            s->dir = QXDR_DECODE;
        }
        return FAIL(QXDR_ERR_RECORD_ID);
    }
    TRY(code_float(s, &l->y1Max));
    TRY(code_float(s, &l->y1Min));
    TRY(code_float(s, &l->y2Max));
    TRY(code_float(s, &l->y2Min));
    // The band: a foreign one stands as read; ours carries the switches
    // that have no field, and is written only when one of them is not at
    // its default (goal off, missing values as NA, labels on).
    ChartBand ours;
    ChartBand* band = static_cast<ChartBand*>(l->noteRecord);
    const uint32_t bits = (l->goalOn ? BAND_GOAL : 0) | (l->missingAsNA ? 0 : BAND_NOT_NA) |
                          (l->labelsOn ? 0 : BAND_NO_LABELS);
    if (s->dir == QXDR_ENCODE && !band && bits) {
        ours.word = (int32_t)(ZCH_SPARE_MARK | bits);
        ours.flag = 1;
        band = &ours;
    }
    TRY(own_reference(s, reinterpret_cast<void**>(&band), sizeof(ChartBand), band_body));
    if (s->dir == QXDR_DECODE) {
        l->noteRecord = band;
        if (band && ((uint32_t)band->word & 0xFFFF0000u) == ZCH_SPARE_MARK && band->flag) {
            const uint32_t w = (uint32_t)band->word;
            l->goalOn = (w & BAND_GOAL) ? 1 : 0;
            l->missingAsNA = (w & BAND_NOT_NA) ? 0 : 1;
            l->labelsOn = (w & BAND_NO_LABELS) ? 0 : 1;
            s->dir = QXDR_FREE;
            zchQxdrBandRef(s, &band);
            s->dir = QXDR_DECODE;
            l->noteRecord = nullptr;
        } else {
            l->missingAsNA = 1;
            l->labelsOn = 1;
        }
    } else if (s->dir == QXDR_FREE) {
        l->noteRecord = nullptr;
    }
    TRY(own_reference(s, reinterpret_cast<void**>(&l->goal), sizeof(GoalBand), goal_body));
    if (s->dir == QXDR_FREE && l->y2Axis) {
        // The second axis is written through the series; free it here when
        // no series held it.
        TRY(zchQxdrAxisRef(s, &l->y2Axis));
        l->y2Axis = nullptr;
    }
    return 0;
}

// ---- pies -------------------------------------------------------------------------------------
int zchQxdrSliceGeometry(QxdrStream* s, PieSlice* p) {
    TRY(code_point(s, &p->cx, &p->cy));
    TRY(code_float(s, &p->start));
    TRY(code_float(s, &p->end));
    TRY(code_float(s, &p->halfSweep));
    return code_float(s, &p->percent);
}

int zchQxdrSlice(QxdrStream* s, PieSlice* p) {
    TRY(zchQxdrSliceGeometry(s, p));
    TRY(zchQxdrSlot(s, &p->slot));
    TRY(zchQxdrTextItem(s, &p->nameLabel));
    TRY(zchQxdrTextItem(s, &p->valueLabel));
    TRY(code_bool(s, &p->hidden));
    TRY(code_bool(s, &p->exploded));
    return code_u16(s, &p->explodeDist);
}

int zchQxdrPie(QxdrStream* s, ChartPie* p) {
    TRY(code_bool(s, &p->hidden));
    TRY(code_enum(s, &p->pieType));
    TRY(code_point(s, &p->cx, &p->cy));
    TRY(code_float(s, &p->startAngle));
    TRY(code_float(s, &p->radius));
    TRY(code_bool(s, &p->resort));
    TRY(code_enum(s, &p->sortMode));
    TRY(code_bool(s, &p->spareWord));
    TRY(code_float(s, &p->total));
    int16_t count = (int16_t)p->sliceCount;
    TRY(code_i16(s, &count));
    if (s->dir == QXDR_DECODE) {
        if (count < 0) return FAIL(QXDR_ERR_BOUND);
        p->sliceCount = (uint16_t)count;
    }
    TRY(own_array(s, reinterpret_cast<void**>(&p->slices), p->sliceCount, sizeof(PieSlice), slice_elem));
    TRY(code_i16(s, &p->currentSlice));
    TRY(own_array(s, reinterpret_cast<void**>(&p->valueIndex), p->sliceCount, sizeof(int16_t), u16_elem));
    return own_array(s, reinterpret_cast<void**>(&p->order), p->sliceCount, sizeof(int16_t), u16_elem);
}

int zchQxdrPieLink(QxdrStream* s, PieLink* k) {
    // The target is one of the layout's pies, found again by every layout;
    // writing it would write that pie and its arrays twice, so it goes as
    // a null reference, and a pie that stands here is read and let go.
    ChartPie* target = nullptr;
    if (s->dir != QXDR_FREE) {
        TRY(zchQxdrPieRef(s, &target));
        if (s->dir == QXDR_DECODE && target) {
            if (!qxdr_skip_free(s, target)) {
                s->dir = QXDR_FREE;
                zchQxdrPieRef(s, &target);
                s->dir = QXDR_DECODE;
            }
        }
        if (s->dir == QXDR_DECODE) k->target = nullptr;
    }
    TRY(code_u16(s, &k->slice));
    TRY(inline_pair(s, k->line1, line_point, 2 * sizeof(double)));
    TRY(inline_pair(s, k->line2, line_point, 2 * sizeof(double)));
    static_assert(offsetof(PieLink, line2Slot) == offsetof(PieLink, line1Slot) + sizeof(ChartSlot),
                  "the link's two slots lie side by side");
    return inline_pair(s, &k->line1Slot, slot_elem, sizeof(ChartSlot));
}

int zchQxdrPieLayout(QxdrStream* s, PieLayout* l) {
    TRY(code_rect(s, &l->area));
    TRY(code_i16(s, &l->spareShort));
    TRY(code_bool(s, &l->spareWord1));
    TRY(code_bool(s, &l->spareWord2));
    TRY(code_enum(s, &l->pieType));
    TRY(code_enum(s, &l->sortMode));
    TRY(code_float(s, &l->startAngle));
    TRY(code_u16(s, &l->tilt));
    TRY(code_bool(s, &l->proportional));
    TRY(code_float(s, &l->radius));
    TRY(code_u16(s, &l->depth));
    TRY(code_enum(s, &l->spareWord3));
    TRY(code_bool(s, &l->linkOn));
    TRY(own_reference(s, reinterpret_cast<void**>(&l->link), sizeof(PieLink), link_body));
    TRY(code_bool(s, &l->spareWords[0]));
    TRY(code_enum(s, &l->spareWords[1]));
    TRY(code_bool(s, &l->spareWords[2]));
    TRY(code_enum(s, &l->spareWords[3]));
    TRY(code_enum(s, &l->spareWords[4]));
    TRY(code_enum(s, &l->spareWords[5]));
    int16_t count = (int16_t)l->pieCount;
    TRY(code_i16(s, &count));
    if (s->dir == QXDR_DECODE) {
        if (count < 0) return FAIL(QXDR_ERR_BOUND);
        l->pieCount = (uint16_t)count;
    }
    TRY(own_array(s, reinterpret_cast<void**>(&l->pieList), l->pieCount, sizeof(ChartPie), pie_elem));
    TRY(code_i16(s, &l->currentPie));
    TRY(zchQxdrNumFormat(s, &l->valueFormat));
    return zchQxdrNumFormat(s, &l->percentFormat);
}

// ---- the graph ----------------------------------------------------------------------------------
int zchQxdrGraph(QxdrStream* s, ChartGraph* g) {
    // The free pass clears the two layouts as it goes: ask first.
    const bool laid_out = g->axes || g->pies;
    TRY(own_reference(s, reinterpret_cast<void**>(&g->axes), sizeof(AxisLayout), axes_body));
    TRY(own_reference(s, reinterpret_cast<void**>(&g->pies), sizeof(PieLayout), pies_body));
    if (s->dir == QXDR_FREE ? !laid_out : !g->axes && !g->pies) return zchQxdrSlotWithObject(s, &g->frameSlot);
    TRY(code_bool(s, &g->legendOn));
    TRY(code_enum(s, &g->legendPosition));
    TRY(own_reference(s, reinterpret_cast<void**>(&g->legend), sizeof(LegendLayout), legend_body));
    TRY(zchQxdrSlot(s, &g->frameSlot));
    TRY(zchQxdrSlot(s, &g->plotSlot));
    TRY(code_enum(s, &g->plotFrame));
    TRY(code_bool(s, &g->reservedWord));
    TRY(code_u16(s, &g->depth));
    TRY(code_u16(s, &g->angle));
    TRY(code_i16(s, &g->depthSlots));
    TRY(code_rect(s, &g->bounds));
    TRY(code_rect(s, &g->plotRect));
    TRY(code_u16(s, &g->seriesCount));
    // The axes the series bring along: an axis new in a series is the
    // second value axis; a series may refer back only to an axis of this
    // graph.
    const uint32_t first_id = s->next_id;
    TRY(own_array(s, reinterpret_cast<void**>(&g->series), g->seriesCount, sizeof(ChartSeries), series_elem));
    TRY(code_u16(s, &g->pointCount));
    TRY(code_enum(s, &g->style3d));
    TRY(code_enum(s, &g->plotMissing));
    TRY(code_enum(s, &g->offscale));
    TRY(code_bool(s, &g->skipNextPlace));
    if (s->dir != QXDR_DECODE) return 0;
    // The legend's entries show the visible series in order, as the layout
    // made them (not on the wire); an entry past them shows the category
    // entry, so every entry names a series of the graph.  A legend with
    // entries needs its arrays and the graph a series.
    if (LegendLayout* lg = g->legend; lg && lg->count > 0) {
        if (!g->series || g->seriesCount < 1 || !lg->swatchSlots || !lg->names || !lg->swatchPoints)
            return FAIL(QXDR_ERR_ARRAY);
        lg->entrySeries = static_cast<int16_t*>(glx_MemTryAllocZeroed(sizeof(int16_t) * size_t(lg->count)));
        if (!lg->entrySeries) return FAIL(QXDR_ERR_NOMEM);
        int e = 0;
        for (int i = 1; i < g->seriesCount && e < lg->count; i++)
            if (!g->series[i].hidden) lg->entrySeries[e++] = int16_t(i);
    }
    AxisLayout* l = g->axes;
    ChartAxis* y2 = nullptr;
    for (int i = 0; i < g->seriesCount && g->series; i++) {
        ChartAxis* a = g->series[i].axis;
        if (!a || (l && (a == l->xAxis || a == l->y1Axis)) || a == y2) continue;
        uint32_t id = 0, n = 0;
        void* p = a;
        s->dir = QXDR_ENCODE;   // the id of a known address
        int known = qxdr_lookup_id(s, &p, &id, &n);
        s->dir = QXDR_DECODE;
        if (known != 0 || id < first_id || !l || y2) {
            // An axis of another graph, of a pie chart, or a second new
            // axis: not this graph's to hold.
            return FAIL(QXDR_ERR_RECORD_ID);
        }
        y2 = a;
    }
    if (l && y2) {
        y2->kind = ZCH_AXIS_Y2;
        l->y2Axis = y2;
    }
    if (l && l->y2On && !l->y2Axis) {
        ChartAxis* fresh = zchAxisNew(ZCH_AXIS_Y2);
        if (!fresh) return FAIL(QXDR_ERR_NOMEM);
        l->y2Axis = fresh;
    }
    return 0;
}

// ---- references ---------------------------------------------------------------------------------
int zchQxdrNumFormatRef(QxdrStream* s, ChartNumFormat** f) {
    return qxdr_reference(s, reinterpret_cast<void**>(f), sizeof(ChartNumFormat), numformat_body);
}
int zchQxdrSlotRef(QxdrStream* s, ChartSlot** slot) {
    return qxdr_reference(s, reinterpret_cast<void**>(slot), sizeof(ChartSlot), slot_body);
}
int zchQxdrTextItemRef(QxdrStream* s, ChartTextItem** item) {
    return qxdr_reference(s, reinterpret_cast<void**>(item), sizeof(ChartTextItem), text_body);
}
int zchQxdrLegendRef(QxdrStream* s, LegendLayout** l) {
    return qxdr_reference(s, reinterpret_cast<void**>(l), sizeof(LegendLayout), legend_body);
}
int zchQxdrSeriesRef(QxdrStream* s, ChartSeries** sr) {
    return qxdr_reference(s, reinterpret_cast<void**>(sr), sizeof(ChartSeries), series_body);
}
int zchQxdrGoalBandRef(QxdrStream* s, GoalBand** g) {
    return qxdr_reference(s, reinterpret_cast<void**>(g), sizeof(GoalBand), goal_body);
}
int zchQxdrBandRef(QxdrStream* s, ChartBand** b) {
    return qxdr_reference(s, reinterpret_cast<void**>(b), sizeof(ChartBand), band_body);
}
int zchQxdrAxisRef(QxdrStream* s, ChartAxis** a) {
    return qxdr_reference(s, reinterpret_cast<void**>(a), sizeof(ChartAxis), axis_body);
}
int zchQxdrAxisLayoutRef(QxdrStream* s, AxisLayout** l) {
    return qxdr_reference(s, reinterpret_cast<void**>(l), sizeof(AxisLayout), axes_body);
}
int zchQxdrPieRef(QxdrStream* s, ChartPie** p) {
    return qxdr_reference(s, reinterpret_cast<void**>(p), sizeof(ChartPie), pie_body);
}
int zchQxdrPieLinkRef(QxdrStream* s, PieLink** k) {
    return qxdr_reference(s, reinterpret_cast<void**>(k), sizeof(PieLink), link_body);
}
int zchQxdrPieLayoutRef(QxdrStream* s, PieLayout** l) {
    return qxdr_reference(s, reinterpret_cast<void**>(l), sizeof(PieLayout), pies_body);
}
int zchQxdrGraphRef(QxdrStream* s, ChartGraph** g) {
    return qxdr_reference(s, reinterpret_cast<void**>(g), sizeof(ChartGraph), graph_body);
}
