// cd_series.cpp - the series dialog ("cseries.vr"), which edits how each
// data series is drawn, its axis, colour, marker, visibility, labels,
// table presence and statistical curve through one working entry per
// series, and the data-label dialog ("datlabel.vr"), which sets the data
// labels of every series at once.
#include <cstring>
#include <new>

#include "chart/dialogs/cd_internal.h"
#include "drawing/ob_object.h"
#include "kit/glx_dialog.h"
#include "kit/glx_mem.h"
#include "text/txt_color.h"

namespace {

// ---- series --------------------------------------------------------------------------------
struct SeriesEntry {
    // Set by read_entry once an item differs or a menu has been read. series_write skips entries
    // without it, and the mark then stays until series_fill builds new entries.
    uint32_t changed;
    int32_t index;          // the series' index in the graph
    // 1 stands for axis index 1. Any other index is held as 0, which series_write turns into 2.
    uint32_t useY1;
    uint16_t code;
    // While 0, the chooser is given null and series_write leaves the series' attributes alone.
    int hasColour;
    ColorValue colour;
    // Nonzero makes show_entry present the series as a scatter, whatever family its code belongs
    // to.
    uint32_t markers;
    uint16_t marker;
    int32_t markerSize;
    uint32_t hidden;
    uint32_t labelsOn;
    uint32_t inTable;
    // Position in kCurves, 0 to 6. show_entry shows a value outside that range as no curve.
    int32_t curve;
};

// Allocated by series_made, kept in d->state and freed by series_done. The entries are working
// copies, so edits reach the graph only through series_write.
struct SeriesState {
    SeriesEntry* entries;   // one per data series
    int count;
    // Both the row in SR_LIST and the position in entries of the series the items now show. It
    // moves only after the items have been read back.
    int current;
};

// The order matters: show_entry, read_entry and marker_rule use fixed positions (0 bar, 1 line, 2
// area, 3 scatter) and compare the shown name by address, not by text.
const char* const kShowAs[] = {"SR_SHOWAS_BAR", "SR_SHOWAS_LINE", "SR_SHOWAS_AREA", "SR_SHOWAS_SCATTER", nullptr};
const char* const kMarkers[] = {"SR_MARKER_DOT", "SR_MARKER_STAR", "SR_MARKER_DIAMOND", "SR_MARKER_NONE", nullptr};
// Runs parallel to kMarkers, so position 1, the star, is 172. show_entry repeats the same pairs by
// hand and must be changed along with it.
const int kMarkerCodes[] = {108, 172, 169, 0};
// The position of a name is the value stored as the series' curve, so reordering the list would
// change what stored values mean.
const char* const kCurves[] = {"SR_CURVE_NONE",   "SR_CURVE_MEAN",   "SR_CURVE_MEDIAN", "SR_CURVE_STDDEV",
                               "SR_CURVE_LINREG", "SR_CURVE_EXPREG", "SR_CURVE_LOGREG", nullptr};
const char* const kMarkerItems[] = {"SR_MARKER", "SR_MARKER_PTSIZE", nullptr};
// Items switched off for a hi-lo series. read_entry tests whether SR_SHOWAS is enabled, so this
// also keeps such a series' code from being replaced.
const char* const kHiLoOff[] = {"SR_SHOWAS", "SR_SHOWAS_LABEL", "SR_HIDE_SERIES", nullptr};
const char* const kSeriesFollow[] = {"SR_LIST",          "SR_SHOWAS",      "SR_SHOWAS_LABEL", "SR_USE_AXIS",
                                     "SR_COLOR",         "SR_MARKER",      "SR_MARKER_PTSIZE", "SR_HIDE_SERIES",
                                     "SR_HIDE_LABELS",   "SR_HIDE_INTABLE", "SR_CURVE",        nullptr};

SeriesState* state(ChartDialog* d) { return static_cast<SeriesState*>(d->state); }

bool markers_offered(const SeriesEntry& e) {
    int f = zchCodeFamily(e.code);
    return e.markers || f == ZCH_FAMILY_LINES || f == ZCH_FAMILY_SCATTER;
}

// Loads one entry into the items, the counterpart of read_entry. The marker menu and size are set
// only where markers are offered; otherwise they keep the last series' values but are disabled.
void show_entry(ChartDialog* d, const SeriesEntry& e) {
    int f = zchCodeFamily(e.code);
    const char* as = f == 2 ? kShowAs[1] : f == 3 ? kShowAs[2] : kShowAs[0];
    if (e.markers) as = kShowAs[3];
    cd_MenuShow(d, "SR_SHOWAS", kShowAs, as);
    cd_Enable(d, kHiLoOff, f != ZCH_FAMILY_HILO);
    cd_GroupSelect(d, "SR_USE_AXIS", e.useY1 ? "SR_USE_AXIS_Y1" : "SR_USE_AXIS_Y2");
    cd_ChooserSet(d, "SR_COLOR", e.hasColour ? &e.colour : nullptr);
    bool offered = markers_offered(e);
    if (offered) {
        const char* m = e.marker == 108 ? kMarkers[0] : e.marker == 169 ? kMarkers[2] : e.marker == 172 ? kMarkers[1] : kMarkers[3];
        cd_MenuShow(d, "SR_MARKER", kMarkers, m);
        cd_SetInteger(d, "SR_MARKER_PTSIZE", e.markerSize);
    }
    cd_Enable(d, kMarkerItems, offered);
    cd_SetToggle(d, "SR_HIDE_SERIES", e.hidden);
    // The entry holds "labels on" and "in table" while the toggles say "hide", so both are
    // inverted here and again in read_entry.
    cd_SetToggle(d, "SR_HIDE_LABELS", !e.labelsOn);
    cd_SetToggle(d, "SR_HIDE_INTABLE", !e.inTable);
    cd_MenuShow(d, "SR_CURVE", kCurves, e.curve >= 1 && e.curve <= 6 ? kCurves[e.curve] : kCurves[0]);
}

// The code of the chart's first data series of a family, or a default.
uint16_t family_code(const ChartGraph* g, int family, uint16_t fallback, int* variant) {
    // Data series start at 1; series 0 is passed over here as in the rest of the dialog. Without a
    // match *variant is not written, so the caller has to initialise it.
    for (int i = 1; i < g->seriesCount; i++)
        if (zchCodeFamily(g->series[i].code) == family) {
            if (variant) *variant = zchCodeVariant(g->series[i].code);
            return g->series[i].code;
        }
    return fallback;
}

// Reads the items into the current entry: 0, or -1 for a refused marker
// size (the entry is then left as it was).
int read_entry(ChartDialog* d) {
    SeriesState* st = state(d);
    ChartGraph* g = d->bound.graph;
    // d->filling is nonzero when the items are ready to be read: series_fill clears it while it
    // rebuilds the entries and sets it to 1 afterwards.
    if (!d->filling || !st || !g || st->current < 0 || st->current >= st->count) return 0;
    // Edits go to a copy that is stored back only at the end, which is how a refused size leaves
    // the entry untouched.
    SeriesEntry e = st->entries[st->current];
    if (e.index >= g->seriesCount) return 0;
    const ChartSeries& sr = g->series[e.index];
    // The size first: a refusal changes nothing.
    long size = e.markerSize;
    // Taken before the show-as choice alters e.code and e.markers, since it stands in for that
    // choice when the menu is disabled.
    bool offered_before = markers_offered(e);
    bool changed = false;
    GlxDialogItem* showas = cd_Item(d, "SR_SHOWAS");
    // A disabled menu gives null, so the entry keeps its code and markers.
    const char* as = showas && glx_ItemIsEnabled(showas) ? cd_MenuShown(d, "SR_SHOWAS", kShowAs) : nullptr;
    if (as) {
        int variant = 0;
        // A series changed to bars takes the code of the chart's first bar series and so matches
        // the bars already there; 0x101 serves when there are none. Lines and areas work the same
        // way with 0x201 and 0x301.
        if (as == kShowAs[0]) e.code = family_code(g, 1, 0x101, nullptr), e.markers = 0;
        else if (as == kShowAs[1]) {
            e.code = family_code(g, 2, 0x201, &variant);
            e.markers = variant == 10 ? 1 : 0;
        } else if (as == kShowAs[2]) e.code = family_code(g, 3, 0x301, nullptr), e.markers = 0;
        else e.code = 0x00A, e.markers = 1;
        changed = true;
    }
    // The new choice decides, not the old one: a bar just switched to a line has its marker size
    // read and checked in this same pass.
    bool offered = as ? (as == kShowAs[1] || as == kShowAs[3]) : offered_before;
    if (offered) {
        std::string text = cd_GetText(d, "SR_MARKER_PTSIZE");
        if (cd_ParseInteger(text.c_str(), &size) != CD_READ_OK || size > 1000) {
            cd_Notice(d, "LAYOUT1000");
            return -1;
        }
    }
    ColorValue c{};
    if (cd_ChooserGet(d, "SR_COLOR", &c) && (!e.hasColour || !cd_ColourEqual(&c, &e.colour))) {
        e.colour = c;
        e.hasColour = 1;
        changed = true;
    }
    const char* axis = cd_GroupSelected(d, "SR_USE_AXIS");
    if (axis && strcmp(axis, "SR_USE_AXIS_Y1") == 0 && sr.axisIndex == 2) e.useY1 = 1, changed = true;
    if (axis && strcmp(axis, "SR_USE_AXIS_Y2") == 0 && sr.axisIndex == 1) e.useY1 = 0, changed = true;
    if (offered) {
        const char* m = cd_MenuShown(d, "SR_MARKER", kMarkers);
        if (m) {
            for (int k = 0; k < 3; k++)
                if (m == kMarkers[k]) e.marker = (uint16_t)kMarkerCodes[k];
            // Show_entry shows a code other than 108, 169 or 172 as "none". An entry without
            // markers therefore keeps its code when "none" is read back, and only one with markers
            // has it cleared to 0.
            if (m == kMarkers[3] && e.markers) e.marker = 0;
            changed = true;
        }
        if (size != e.markerSize) e.markerSize = (int32_t)size, changed = true;
    }
    uint32_t hidden = (uint32_t)cd_GetToggle(d, "SR_HIDE_SERIES");
    uint32_t labels = cd_GetToggle(d, "SR_HIDE_LABELS") ? 0 : 1;
    uint32_t table = cd_GetToggle(d, "SR_HIDE_INTABLE") ? 0 : 1;
    if (hidden != e.hidden) e.hidden = hidden, changed = true;
    if (labels != e.labelsOn) e.labelsOn = labels, changed = true;
    if (table != e.inTable) e.inTable = table, changed = true;
    const char* curve = cd_MenuShown(d, "SR_CURVE", kCurves);
    if (curve) {
        for (int k = 0; k < 7; k++)
            if (curve == kCurves[k]) e.curve = k;
        changed = true;
    }
    // A pass that finds nothing new must not drop the mark left by an earlier one.
    e.changed = changed ? 1 : e.changed;
    st->entries[st->current] = e;
    return 0;
}

void list_selected(GlxDialogItem* item, GlxInputEvent*) {
    ChartDialog* d = cd_DialogOfItem(item);
    SeriesState* st = d ? state(d) : nullptr;
    if (!st || !d->filling) return;
    // The list has already moved to the new row, but st->current still names the old one, so the
    // items are saved to the series they belong to. This has to come before current is changed.
    read_entry(d);
    int row = glx_ListGetSelection(item);
    if (row >= 0 && row < st->count) {
        st->current = row;
        show_entry(d, st->entries[row]);
    }
}

// Follows the show-as menu on screen only; the entry itself changes when read_entry next runs.
void marker_rule(GlxDialogItem* item, GlxInputEvent*) {
    ChartDialog* d = cd_DialogOfItem(item);
    if (!d) return;
    const char* as = cd_MenuShown(d, "SR_SHOWAS", kShowAs);
    cd_Enable(d, kMarkerItems, as == kShowAs[1] || as == kShowAs[3]);
}

int series_made(ChartDialog* d) {
    // Zeroed memory gives a null entries pointer and a count of 0, so the handlers and the first
    // series_fill find a valid empty state.
    auto* st = static_cast<SeriesState*>(glx_MemTryAllocZeroed(sizeof(SeriesState)));
    if (!st) return -1;
    d->state = st;
    if (GlxDialogItem* i = cd_Item(d, "SR_LIST")) glx_ItemSetNotify(i, list_selected);
    if (GlxDialogItem* i = cd_Item(d, "SR_SHOWAS")) glx_ItemSetNotify(i, marker_rule);
    return 0;
}

void series_done(ChartDialog* d) {
    if (SeriesState* st = state(d)) {
        // The entries go first, as their pointer lives in the state block. Clearing d->state
        // afterwards makes state() return null, which the handlers check for.
        glx_MemFree(st->entries);
        glx_MemFree(st);
    }
    d->state = nullptr;
}

// Returns 0 with the colour in *out, or nonzero when none is found. Among hi-lo series only the
// first one gives a colour.
int entry_colour(const ChartSeries& sr, bool firstHiLo, ColorValue* out) {
    if (!sr.itemSlots || sr.itemCount <= 0) return -1;
    switch (zchCodeFamily(sr.code)) {
    case ZCH_FAMILY_LINES: return cd_ObjectColour(sr.itemSlots[0].object, AT_LINE_COLOR, out);
    case ZCH_FAMILY_AREAS: return cd_ObjectColour(sr.itemSlots[0].object, AT_FILL_COLOR, out);
    case ZCH_FAMILY_HILO:
        return firstHiLo ? cd_ObjectColour(sr.itemSlots[0].object, AT_LINE_COLOR, out) : -1;
    default:
        // An item with attributes of its own may differ in colour from its series, so the first
        // item without them is read. If items 0 and 1 have their own, item 2 is used; if all do,
        // item 0.
        for (int k = 0; k < sr.itemCount; k++)
            if (!sr.itemSlots[k].attrs) return cd_ObjectColour(sr.itemSlots[k].object, AT_FILL_COLOR, out);
        return cd_ObjectColour(sr.itemSlots[0].object, AT_FILL_COLOR, out);
    }
}

void series_fill(ChartDialog* d) {
    ChartGraph* g = d->bound.graph;
    SeriesState* st = state(d);
    if (!g || !st || !g->axes) return;
    // Stops list_selected and read_entry from acting on entries that are being replaced.
    d->filling = 0;
    glx_MemFree(st->entries);
    st->entries = nullptr;
    st->count = 0;
    st->current = 0;
    // Series 0 gets no entry: with seriesCount 4 there are 3 entries, and row 0 stands for series
    // 1. If the allocation fails, count stays 0 and the list is empty.
    int n = g->seriesCount > 1 && g->series ? g->seriesCount - 1 : 0;
    if (n > 0) st->entries = static_cast<SeriesEntry*>(glx_MemTryAllocZeroed(sizeof(SeriesEntry) * (size_t)n));
    if (st->entries) st->count = n;
    bool firstHiLo = true;
    for (int i = 0; i < st->count; i++) {
        const ChartSeries& sr = g->series[i + 1];
        SeriesEntry& e = st->entries[i];
        e.index = i + 1;
        e.useY1 = sr.axisIndex == 1;
        e.code = sr.code;
        e.markers = sr.markers;
        e.marker = sr.marker;
        e.markerSize = sr.markerSize;
        e.hidden = sr.hidden;
        e.labelsOn = sr.labelsOn;
        e.inTable = sr.inTable;
        e.curve = (int32_t)sr.curve;
        e.hasColour = entry_colour(sr, firstHiLo, &e.colour) == 0;
        if (zchCodeFamily(sr.code) == ZCH_FAMILY_HILO) firstHiLo = false;
    }
    cd_ClearList(d, "SR_LIST");
    if (GlxDialogItem* list = cd_Item(d, "SR_LIST")) {
        for (int i = 0; i < st->count; i++) {
            const GlxChar* name = g->series[i + 1].name;
            char* native = name ? glx_StringToNative(name) : nullptr;
            // An unnamed series still gets a row, because the row number is used directly as the
            // entry's position.
            glx_ListAppendNative(list, native ? native : "");
            glx_MemFree(native);
        }
        glx_ListSetSelection(list, st->count > 0 ? 0 : -1);
    }
    d->filling = 1;
    if (st->count > 0) show_entry(d, st->entries[0]);
}

// Writes the marked entries into the graph.
void series_write(ChartDialog* d, ChartGraph* g) {
    SeriesState* st = state(d);
    AxisLayout* l = g->axes;
    bool written = false;
    for (int i = 0; i < st->count; i++) {
        SeriesEntry& e = st->entries[i];
        // The graph may hold fewer series than when the entries were filled, so the index is
        // checked again.
        if (!e.changed || e.index >= g->seriesCount) continue;
        ChartSeries& sr = g->series[e.index];
        sr.code = e.code;
        sr.axisIndex = e.useY1 ? 1 : 2;
        if (e.hasColour) {
            int f = zchCodeFamily(e.code);
            AttrItem item = {};
            // Chosen from the new code: a bar turned into a line gets its colour as a line colour,
            // not a fill.
            item.id = f == ZCH_FAMILY_LINES || f == ZCH_FAMILY_HILO ? AT_LINE_COLOR : AT_FILL_COLOR;
            item.v.p = &e.colour;
            if (!sr.attrs) sr.attrs = cd_AttrsFromPlot(g, item.id, &e.colour);
            else ob_AttrSetApplyOne(sr.attrs, &item);
        }
        sr.markers = e.markers;
        sr.marker = e.marker;
        sr.markerSize = (int16_t)e.markerSize;
        sr.hidden = e.hidden;
        sr.labelsOn = e.labelsOn;
        sr.inTable = e.inTable;
        sr.curve = (uint32_t)e.curve;
        written = true;
    }
    if (l) {
        bool y2 = false;
        // Looks at all data series, not just the written ones, since one unchanged series on Y2 is
        // enough to keep that axis.
        for (int i = 1; i < g->seriesCount; i++) y2 = y2 || g->series[i].axisIndex == 2;
        l->y2On = y2 ? 1 : 0;
        if (!y2 && l->y2Axis && d->bound.engine.axis_free) {
            d->bound.engine.axis_free(l->y2Axis);
            l->y2Axis = nullptr;
        } else if (y2 && !l->y2Axis) {
            l->y2Axis = zchAxisNew(ZCH_AXIS_Y2);
        }
        // Every data series holds the axis it now uses.
        for (int i = 1; i < g->seriesCount; i++) {
            // Runs after the Y2 axis may have been freed or created, so that series on Y1 or Y2 do
            // not keep an outdated pointer. If no Y2 axis could be made, its series fall back to
            // Y1.
            ChartSeries& sr = g->series[i];
            if (sr.axisIndex == 1) sr.axis = l->y1Axis;
            else if (sr.axisIndex == 2) sr.axis = l->y2Axis ? l->y2Axis : l->y1Axis;
        }
    }
    if (written) cd_Rebuild(d, 2);
}

int series_apply(ChartDialog* d) {
    ChartGraph* g = d->bound.graph;
    if (!g || !state(d)) return 1;
    // A refused marker size stops here, before any entry is written, so edits already made to
    // other series wait in their entries too.
    if (read_entry(d) != 0) return 0;
    series_write(d, g);
    return 1;
}

// ---- data labels ---------------------------------------------------------------------------
const char* const kLabelsFollow[] = {"CHT_DL_HIDE", "CHT_DL_MISS", "CHT_DL_ORI", "CHT_DL_LOCATION", nullptr};

void labels_fill(ChartDialog* d) {
    ChartGraph* g = d->bound.graph;
    if (!g || !g->axes) return;
    cd_SetToggle(d, "CHT_DL_HIDE", g->axes->labelsOn == 0);
    cd_GroupSelect(d, "CHT_DL_MISS", g->axes->missingAsNA ? "CHT_DL_NA" : "CHT_DL_IGNORE");
    // The first data series speaks for all of them in the angle and location groups.
    const ChartSeries* first = g->seriesCount > 1 && g->series ? &g->series[1] : nullptr;
    cd_GroupSelect(d, "CHT_DL_ORI", first && first->labelAngle != 0 ? "CHT_DL_ROTATE" : "CHT_DL_HORZ");
    cd_GroupSelect(d, "CHT_DL_LOCATION", first && first->labelPlace != 0 ? "CHT_DL_CENTER" : "CHT_DL_ABOVE");
}

int labels_apply(ChartDialog* d) {
    ChartGraph* g = d->bound.graph;
    if (!g || !g->axes) return 1;
    AxisLayout* l = g->axes;
    bool changed = false;
    const uint32_t shown = cd_GetToggle(d, "CHT_DL_HIDE") ? 0 : 1;
    if (shown != (l->labelsOn ? 1u : 0u)) {
        l->labelsOn = shown;
        // Overwrites the label setting of each data series, including those set singly in the
        // series dialog, but only when the chart-wide setting changes.
        for (int i = 1; i < g->seriesCount; i++) g->series[i].labelsOn = shown;
        changed = true;
    }
    const ChartSeries* first = g->seriesCount > 1 ? &g->series[1] : nullptr;
    const char* ori = cd_GroupSelected(d, "CHT_DL_ORI");
    int16_t angle = ori && strcmp(ori, "CHT_DL_HORZ") == 0 ? 0 : 90;
    // Only the first data series is compared. If it already matches, others that differ are left
    // alone. A first series at 45 shows as rotated, and applying that sets them all to 90.
    if (first && angle != first->labelAngle) {
        for (int i = 1; i < g->seriesCount; i++) g->series[i].labelAngle = angle;
        changed = true;
    }
    const char* miss = cd_GroupSelected(d, "CHT_DL_MISS");
    l->missingAsNA = miss && strcmp(miss, "CHT_DL_NA") == 0 ? 1 : 0;
    const char* at = cd_GroupSelected(d, "CHT_DL_LOCATION");
    uint32_t place = at && strcmp(at, "CHT_DL_ABOVE") == 0 ? 0 : 2;
    first = g->seriesCount > 1 ? &g->series[1] : nullptr;
    if (first && place != first->labelPlace) {
        for (int i = 1; i < g->seriesCount; i++) g->series[i].labelPlace = place;
        changed = true;
    }
    if (changed) cd_Rebuild(d, 2);
    return 1;
}

}  // namespace

// The made and done handlers pair up to own the SeriesState, while fill renews only the entries
// inside it.
const CdClass cd_kSeries = {
    .file = "cseries.vr",
    .confirm = "CHT_SR_XY_CONFIRM",
    .made = series_made,
    .fill = series_fill,
    .apply = series_apply,
    .done = series_done,
    .follow = kSeriesFollow,
    .fill_after_open = 1,
    .needs = 2,
    .applies_current = 0,
};

// Needs no made or done handler because it keeps no working copy: fill and apply go straight to
// the graph.
const CdClass cd_kDataLabels = {
    .file = "datlabel.vr",
    .confirm = "CHT_DL_CONFIRM",
    .made = nullptr,
    .fill = labels_fill,
    .apply = labels_apply,
    .done = nullptr,
    .follow = kLabelsFollow,
    .fill_after_open = 0,
    .needs = 2,
    .applies_current = 1,
};
