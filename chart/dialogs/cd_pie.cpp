// cd_pie.cpp - the pie dialogs: slices ("zchpie_slice.vr": hide, explode
// and colour single slices, hide whole pies), the link between the first
// two pies ("zcp_link.vr") and the pies' style ("zchpie_style.vr": tilt,
// 2-D, shadow or 3-D with depth, whole or half pies, start angle, order,
// proportional sizes, and the link).
//
// In a pie chart series 2p holds the slice labels of pie p and gives the
// pie's name; series 2p + 1 its values.
#include <cstring>

#include "chart/dialogs/cd_internal.h"
#include "drawing/ob_object.h"
#include "kit/glx_dialog.h"
#include "kit/glx_mem.h"
#include "text/txt_color.h"

namespace {

// The label of slice i of pie p: the text of series 2p at the slice's
// value index ("" when there is none).
std::string slice_label(const ChartGraph* g, int p, int i) {
    const PieLayout* l = g->pies;
    if (!l || p < 0 || p >= l->pieCount || 2 * p >= g->seriesCount) return "";
    const ChartPie& pie = l->pieList[p];
    if (i < 0 || i >= pie.sliceCount) return "";
    // A slice's position need not be its row in the data: with a value index, slice 0 may point at
    // row 3, and the label is then taken from row 3 of the series.
    int at = pie.valueIndex ? pie.valueIndex[i] : i;
    const SeriesValues* v = g->series[2 * p].values;
    // Only values of kind 1 are read as an array of text pointers, so the kind has to be checked
    // before the cast below.
    if (!v || v->kind != 1 || !v->data || at < 0 || at >= v->count) return "";
    const GlxChar* text = static_cast<GlxChar* const*>(v->data)[at];
    // The native copy belongs to this function. It is copied into the returned string before it is
    // freed.
    char* n = text ? glx_StringToNative(text) : nullptr;
    std::string out = n ? n : "";
    glx_MemFree(n);
    return out;
}

// Gives an empty string when the pie's label series does not exist or has no name, so the pie
// still gets a row in the list and row numbers stay equal to pie numbers.
std::string pie_name(const ChartGraph* g, int p) {
    const GlxChar* name = 2 * p < g->seriesCount ? g->series[2 * p].name : nullptr;
    char* n = name ? glx_StringToNative(name) : nullptr;
    std::string out = n ? n : "";
    glx_MemFree(n);
    return out;
}

// ---- slices ---------------------------------------------------------------------------------
struct SliceCopy {
    // Set once an item differs from the copy; slices_apply skips slices where it is 0, so
    // untouched slices are not written.
    int32_t changed;
    uint32_t hidden, exploded;
    int16_t distance;
    // Tell whether fill and line hold a colour at all. Without one the chooser shows none and the
    // apply leaves the object's colour alone.
    int hasFill, hasLine;
    ColorValue fill, line;
};
struct PieCopy {
    uint32_t changed, hidden;
    // The number of entries in slices, not necessarily the pie's own count: it is 0 when the
    // copies could not be allocated, which keeps the loops off a null pointer.
    int16_t sliceCount;
    SliceCopy* slices;
};
// The dialog's working state, owned through d->state. Edits collect in these copies while the user
// moves between pies and slices, and reach the layout in slices_apply.
struct SlicesState {
    PieCopy* pies;
    int pieCount;
    int currentPie, currentSlice;
};

const char* const kSlicesFollow[] = {"SL_PIE_LIST",      "SL_SLICE_LIST", "SL_HIDE_SLICE",      "SL_EXPLODE_SLICE",
                                     "SL_EXPLODE_DIST",  "SL_EXPLODE_DIST_LABEL", "SL_HIDE_PIE", nullptr};
const char* const kDistItems[] = {"SL_EXPLODE_DIST", "SL_EXPLODE_DIST_LABEL", nullptr};

SlicesState* slices_state(ChartDialog* d) { return static_cast<SlicesState*>(d->state); }

// The slice arrays go first, because their pointers live in the pie array. Resetting the pointer
// and the count leaves an empty state that can be filled or freed again.
void free_copies(SlicesState* st) {
    for (int p = 0; p < st->pieCount; p++) glx_MemFree(st->pies[p].slices);
    glx_MemFree(st->pies);
    st->pies = nullptr;
    st->pieCount = 0;
}

// Null when either index is out of range, for instance for a pie without slices. The pointer is
// good only until free_copies runs, so it must not be kept across a fill.
SliceCopy* current_copy(SlicesState* st) {
    if (st->currentPie < 0 || st->currentPie >= st->pieCount) return nullptr;
    PieCopy& pc = st->pies[st->currentPie];
    if (st->currentSlice < 0 || st->currentSlice >= pc.sliceCount) return nullptr;
    return &pc.slices[st->currentSlice];
}

// The distance shown comes from the copy, not from what was typed. If the copy holds 20 and the
// user types 35, switching explode off and on again shows 20, since the typed number enters the
// copy only through read_copies.
void explode_rule(ChartDialog* d) {
    SliceCopy* c = slices_state(d) ? current_copy(slices_state(d)) : nullptr;
    bool on = cd_GetToggle(d, "SL_EXPLODE_SLICE") != 0;
    if (on) cd_SetInteger(d, "SL_EXPLODE_DIST", c ? c->distance : 20);
    else cd_SetText(d, "SL_EXPLODE_DIST", "");
    cd_Enable(d, kDistItems, on);
}

// Needs the working state to exist. With no current slice the toggles are cleared and the choosers
// emptied.
void show_copies(ChartDialog* d) {
    SlicesState* st = slices_state(d);
    if (st->currentPie >= 0 && st->currentPie < st->pieCount) cd_SetToggle(d, "SL_HIDE_PIE", st->pies[st->currentPie].hidden);
    SliceCopy* c = current_copy(st);
    cd_SetToggle(d, "SL_HIDE_SLICE", c && c->hidden);
    cd_SetToggle(d, "SL_EXPLODE_SLICE", c && c->exploded);
    // Must come after the explode toggle is set, because the rule reads that toggle to decide on
    // the distance field.
    explode_rule(d);
    cd_ChooserSet(d, "SL_COLOR_FILL", c && c->hasFill ? &c->fill : nullptr);
    cd_ChooserSet(d, "SL_COLOR_OUTLINE", c && c->hasLine ? &c->line : nullptr);
}

// Reads the items into the current copies: 0, or -1 for a refused
// distance (the copies are then left as they were).
int read_copies(ChartDialog* d) {
    SlicesState* st = slices_state(d);
    // In this dialog filling is 0 while the lists are being rebuilt and 1 once the items match the
    // copies. Reading earlier would store half-filled items as the user's edits.
    if (!d->filling || !st) return 0;
    SliceCopy* c = current_copy(st);
    // Edits gather in a scratch value that is stored only at the end, so an early return for a
    // refused distance leaves the copy whole.
    SliceCopy next = c ? *c : SliceCopy{};
    if (c) {
        // The distance is read only while explode is on. When it is off the field is empty, which
        // reads as 0 and would be refused by the lower bound of 1.
        if (cd_GetToggle(d, "SL_EXPLODE_SLICE")) {
            int refused = 0;
            long dist = cd_ReadInteger(d, "SL_EXPLODE_DIST", 1, 100, &refused);
            if (refused) return -1;
            if (!next.exploded) next.exploded = 1, next.changed = 1;
            if (dist != next.distance) next.distance = (int16_t)dist, next.changed = 1;
        } else if (next.exploded) {
            next.exploded = 0;
            next.changed = 1;
        }
        uint32_t hidden = (uint32_t)cd_GetToggle(d, "SL_HIDE_SLICE");
        if (hidden != next.hidden) next.hidden = hidden, next.changed = 1;
        ColorValue col{};
        // A chooser without a colour changes nothing, so a colour can be replaced here but not
        // removed.
        if (cd_ChooserGet(d, "SL_COLOR_FILL", &col) && (!next.hasFill || !cd_ColourEqual(&col, &next.fill)))
            next.fill = col, next.hasFill = 1, next.changed = 1;
        if (cd_ChooserGet(d, "SL_COLOR_OUTLINE", &col) && (!next.hasLine || !cd_ColourEqual(&col, &next.line)))
            next.line = col, next.hasLine = 1, next.changed = 1;
        *c = next;
    }
    if (st->currentPie >= 0 && st->currentPie < st->pieCount) {
        PieCopy& pc = st->pies[st->currentPie];
        uint32_t hidden = (uint32_t)cd_GetToggle(d, "SL_HIDE_PIE");
        if (hidden != pc.hidden) pc.hidden = hidden, pc.changed = 1;
    }
    return 0;
}

// Rebuilds the slice list for the current pie, restores the slice that pie last had selected, and
// shows its copy. It is the last step of a fill and of a change of pie.
void fill_slice_list(ChartDialog* d) {
    SlicesState* st = slices_state(d);
    ChartGraph* g = d->bound.graph;
    // The selection handlers return while this is 0, so notifications raised by clearing, filling
    // or selecting in the list cannot disturb the copies.
    d->filling = 0;
    cd_ClearList(d, "SL_SLICE_LIST");
    GlxDialogItem* list = cd_Item(d, "SL_SLICE_LIST");
    st->currentSlice = 0;
    if (g && g->pies && st->currentPie >= 0 && st->currentPie < g->pies->pieCount) {
        const ChartPie& pie = g->pies->pieList[st->currentPie];
        for (int i = 0; list && i < pie.sliceCount; i++)
            glx_ListAppendNative(list, slice_label(g, st->currentPie, i).c_str());
        // A remembered slice outside the pie's range falls back to slice 0. For a pie without
        // slices the list gets selection -1.
        st->currentSlice = pie.currentSlice >= 0 && pie.currentSlice < pie.sliceCount ? pie.currentSlice : 0;
        if (list) glx_ListSetSelection(list, pie.sliceCount > 0 ? st->currentSlice : -1);
    }
    d->filling = 1;
    show_copies(d);
}

// Takes fresh copies of the layout, dropping edits that were not applied. The copies come from
// zeroed memory, so each one starts with changed at 0.
void slices_fill(ChartDialog* d) {
    SlicesState* st = slices_state(d);
    ChartGraph* g = d->bound.graph;
    if (!st || !g || !g->pies) return;
    d->filling = 0;
    free_copies(st);
    PieLayout* l = g->pies;
    if (l->pieCount > 0 && l->pieList) {
        st->pies = static_cast<PieCopy*>(glx_MemTryAllocZeroed(sizeof(PieCopy) * l->pieCount));
        // The count is raised only after the allocation succeeded; otherwise the dialog shows an
        // empty pie list.
        if (st->pies) st->pieCount = l->pieCount;
    }
    for (int p = 0; p < st->pieCount; p++) {
        const ChartPie& pie = l->pieList[p];
        PieCopy& pc = st->pies[p];
        pc.hidden = pie.hidden;
        if (pie.sliceCount > 0 && pie.slices)
            pc.slices = static_cast<SliceCopy*>(glx_MemTryAllocZeroed(sizeof(SliceCopy) * pie.sliceCount));
        pc.sliceCount = pc.slices ? (int16_t)pie.sliceCount : 0;
        for (int i = 0; i < pc.sliceCount; i++) {
            const PieSlice& s = pie.slices[i];
            SliceCopy& c = pc.slices[i];
            c.hidden = s.hidden;
            c.exploded = s.exploded;
            c.distance = s.explodeDist;
            // cd_ObjectColour returns 0 when it found a colour, so the comparison turns its status
            // into the flag.
            c.hasFill = cd_ObjectColour(s.slot.object, AT_FILL_COLOR, &c.fill) == 0;
            c.hasLine = cd_ObjectColour(s.slot.object, AT_LINE_COLOR, &c.line) == 0;
        }
    }
    cd_ClearList(d, "SL_PIE_LIST");
    GlxDialogItem* list = cd_Item(d, "SL_PIE_LIST");
    for (int p = 0; list && p < st->pieCount; p++) glx_ListAppendNative(list, pie_name(g, p).c_str());
    st->currentPie = l->currentPie >= 0 && l->currentPie < st->pieCount ? l->currentPie : 0;
    if (list) glx_ListSetSelection(list, st->pieCount > 0 ? st->currentPie : -1);
    fill_slice_list(d);
}

void pie_selected(GlxDialogItem* item, GlxInputEvent*) {
    ChartDialog* d = cd_DialogOfItem(item);
    if (!d || !d->filling || !slices_state(d)) return;
    // The items still show the old slice, so they are read into its copy before the current pie
    // moves. Reading afterwards would store them in the wrong slice.
    read_copies(d);
    int row = glx_ListGetSelection(item);
    if (row >= 0 && row < slices_state(d)->pieCount) {
        slices_state(d)->currentPie = row;
        fill_slice_list(d);
    }
}

void slice_selected(GlxDialogItem* item, GlxInputEvent*) {
    ChartDialog* d = cd_DialogOfItem(item);
    SlicesState* st = d ? slices_state(d) : nullptr;
    if (!st || !d->filling) return;
    read_copies(d);
    int row = glx_ListGetSelection(item);
    ChartGraph* g = d->bound.graph;
    if (row >= 0 && st->currentPie < st->pieCount && row < st->pies[st->currentPie].sliceCount) {
        st->currentSlice = row;
        // The selected slice goes into the layout at once, without waiting for an apply, so that
        // fill_slice_list finds it when the user comes back to this pie.
        if (g && g->pies && st->currentPie < g->pies->pieCount) g->pies->pieList[st->currentPie].currentSlice = (int16_t)row;
        show_copies(d);
    }
}

void explode_toggled(GlxDialogItem* item, GlxInputEvent*) {
    if (ChartDialog* d = cd_DialogOfItem(item)) explode_rule(d);
}

// There is nothing to take back: hide, explode and colour edits exist only in the copies, and the
// next fill replaces those.
int slices_cancel(GlxDialog*, GlxDialogItem*, void*) { return 1; }

// The zeroed state has no pies, so current_copy gives null until the first fill. Running out of
// memory is the one failure reported.
int slices_made(ChartDialog* d) {
    auto* st = static_cast<SlicesState*>(glx_MemTryAllocZeroed(sizeof(SlicesState)));
    if (!st) return -1;
    d->state = st;
    glx_ConfirmSetCancel(d->confirm, slices_cancel);
    if (GlxDialogItem* i = cd_Item(d, "SL_PIE_LIST")) glx_ItemSetNotify(i, pie_selected);
    if (GlxDialogItem* i = cd_Item(d, "SL_SLICE_LIST")) glx_ItemSetNotify(i, slice_selected);
    if (GlxDialogItem* i = cd_Item(d, "SL_EXPLODE_SLICE")) glx_ItemSetNotify(i, explode_toggled);
    return 0;
}

void slices_done(ChartDialog* d) {
    if (SlicesState* st = slices_state(d)) {
        // The copies are reachable only through the state, so they are freed before it.
        free_copies(st);
        glx_MemFree(st);
    }
    d->state = nullptr;
}

int slices_apply(ChartDialog* d) {
    SlicesState* st = slices_state(d);
    ChartGraph* g = d->bound.graph;
    if (!st || !g || !g->pies) return 1;
    // Brings in the slice now shown; the others were read when the selection left them. A refused
    // distance keeps the dialog open before anything is written.
    if (read_copies(d) != 0) return 0;
    PieLayout* l = g->pies;
    bool written = false;
    // Copies and layout are walked to the smaller of their counts, since the layout may have
    // gained or lost pies or slices after the fill.
    for (int p = 0; p < st->pieCount && p < l->pieCount; p++) {
        PieCopy& pc = st->pies[p];
        ChartPie& pie = l->pieList[p];
        if (pc.changed) pie.hidden = pc.hidden, written = true;
        for (int i = 0; i < pc.sliceCount && i < pie.sliceCount; i++) {
            SliceCopy& c = pc.slices[i];
            if (!c.changed) continue;
            PieSlice& s = pie.slices[i];
            s.hidden = c.hidden;
            s.exploded = c.exploded;
            // For a slice that is not exploded the layout keeps its old distance.
            if (c.exploded) s.explodeDist = c.distance;
            if (c.hasFill) cd_SetObjectColour(s.slot.object, AT_FILL_COLOR, &c.fill);
            if (c.hasLine) cd_SetObjectColour(s.slot.object, AT_LINE_COLOR, &c.line);
            written = true;
        }
    }
    // The current pie is remembered even when nothing else changed, and this alone asks for no
    // rebuild.
    l->currentPie = (int16_t)st->currentPie;
    if (written) cd_Rebuild(d, 2);
    return 1;
}

// ---- link ------------------------------------------------------------------------------------
const char* const kLinkItems[] = {"PIELINK_LIST", "PIELINK_LIST_LABEL", nullptr};

void link_toggled(GlxDialogItem* item, GlxInputEvent*) {
    if (ChartDialog* d = cd_DialogOfItem(item)) cd_Enable(d, kLinkItems, cd_GetToggle(d, "PIELINK_1TO2") != 0);
}

int link_made(ChartDialog* d) {
    if (GlxDialogItem* i = cd_Item(d, "PIELINK_1TO2")) glx_ItemSetNotify(i, link_toggled);
    return 0;
}

// Lists the slices of the first pie by label and selects the linked one. Without a link row 0 is
// selected in the disabled list, ready for when the toggle is switched on.
void link_fill(ChartDialog* d) {
    ChartGraph* g = d->bound.graph;
    if (!g || !g->pies) return;
    PieLayout* l = g->pies;
    cd_ClearList(d, "PIELINK_LIST");
    GlxDialogItem* list = cd_Item(d, "PIELINK_LIST");
    int slices = l->pieCount > 0 && l->pieList ? l->pieList[0].sliceCount : 0;
    for (int i = 0; list && i < slices; i++) glx_ListAppendNative(list, slice_label(g, 0, i).c_str());
    bool linked = l->linkOn && l->link;
    int row = linked ? l->link->slice : 0;
    cd_SetToggle(d, "PIELINK_1TO2", linked);
    cd_Enable(d, kLinkItems, linked);
    // A link to a slice the first pie does not have selects nothing: with 4 slices, a stored slice
    // 6 gives -1.
    if (list) glx_ListSetSelection(list, row < slices ? row : -1);
}

// The slice of the first pie the link dialog chooses, or -1 when no row is
// selected or the row names no slice.
int chosen_slice(ChartDialog* d, const ChartGraph* g) {
    GlxDialogItem* list = cd_Item(d, "PIELINK_LIST");
    int row = list ? glx_ListGetSelection(list) : -1;
    const PieLayout* l = g ? g->pies : nullptr;
    // The row is checked against the graph passed in, not the one the dialog is bound to, because
    // style_apply calls this with its own graph.
    if (!l || l->pieCount < 1 || !l->pieList || row < 0 || row >= l->pieList[0].sliceCount) return -1;
    return row;
}

// Only checks the choice and writes nothing to the graph; the link itself is written by
// style_apply, which reads this dialog's items. A hidden slice cannot be linked and is refused
// with the notice.
int link_apply(ChartDialog* d) {
    ChartGraph* g = d->bound.graph;
    if (!g || !g->pies || !cd_GetToggle(d, "PIELINK_1TO2")) return 1;
    int slice = chosen_slice(d, g);
    if (slice < 0) return 1;   // nothing chosen: nothing to check
    if (g->pies->pieList[0].slices[slice].hidden) {
        cd_Notice(d, "LAYOUT1000");
        return 0;
    }
    return 1;
}

// ---- style -----------------------------------------------------------------------------------
const char* const kTilt[] = {"PIE_TILT_SLIGHT", "PIE_TILT_MEDIUM", "PIE_TILT_LARGE", "PIE_TILT_NONE", nullptr};
// Runs parallel to kTilt: slight is 85, medium 65, large 50 and none 100, so a smaller number
// means a stronger tilt.
const int kTiltValues[] = {85, 65, 50, 100};
const char* const kDepth[] = {"PIE_DEPTH_SHALLOW", "PIE_DEPTH_MEDIUM", "PIE_DEPTH_DEEP", nullptr};
const char* const kDepthItems[] = {"PIE_DEPTH", "PIE_DEPTH_LABEL", nullptr};
const char* const kAngleItems[] = {"PIE_START_ANGLE", "PIE_STARTANG_LABEL", "PIE_LINK_BUTTON", nullptr};
const char* const kStyleFollow[] = {"PIE_TILT", "PIE_DPSTYLE",     "PIE_DEPTH",          "PIE_DEPTH_LABEL",  "PIE_TYPE",
                                    "PIE_SORT", "PIE_START_ANGLE", "PIE_STARTANG_LABEL", "PIE_PROPORTIONAL", nullptr};

// False also when the group has no selected radio.
bool selected(const ChartDialog* d, const char* group, const char* radio) {
    const char* s = cd_GroupSelected(d, group);
    return s && strcmp(s, radio) == 0;
}

void depth_rule(ChartDialog* d) { cd_Enable(d, kDepthItems, selected(d, "PIE_DPSTYLE", "PIE_DPSTYLE_3D")); }
// Start angle and link button are usable only for whole pies.
void type_rule(ChartDialog* d) { cd_Enable(d, kAngleItems, selected(d, "PIE_TYPE", "PIE_TYPE_WHOLE")); }
// This rule can only disable the button. It must run after type_rule, which enables it for whole
// pies; in the other order the button would come on without two visible pies to link.
void link_button_rule(ChartDialog* d) {
    const PieLayout* l = d->bound.graph ? d->bound.graph->pies : nullptr;
    bool off = !l || l->pieCount < 2 || !l->pieList || l->pieList[0].hidden || l->pieList[1].hidden;
    if (off) cd_EnableOne(d, "PIE_LINK_BUTTON", false);
}

void dpstyle_changed(GlxDialogItem* item, GlxInputEvent*) {
    if (ChartDialog* d = cd_DialogOfItem(item)) depth_rule(d);
}
void type_changed(GlxDialogItem* item, GlxInputEvent*) {
    if (ChartDialog* d = cd_DialogOfItem(item)) {
        type_rule(d);
        link_button_rule(d);
    }
}

int style_made(ChartDialog* d) {
    if (GlxDialogItem* i = cd_Item(d, "PIE_DPSTYLE")) glx_ItemSetNotify(i, dpstyle_changed);
    if (GlxDialogItem* i = cd_Item(d, "PIE_TYPE")) glx_ItemSetNotify(i, type_changed);
    return 0;
}

void style_fill(ChartDialog* d) {
    ChartGraph* g = d->bound.graph;
    if (!g || !g->pies) return;
    PieLayout* l = g->pies;
    const char* tilt = l->tilt == 50 ? kTilt[2] : l->tilt == 65 ? kTilt[1] : l->tilt == 85 ? kTilt[0] : kTilt[3];
    cd_MenuShow(d, "PIE_TILT", kTilt, tilt);
    cd_GroupSelect(d, "PIE_DPSTYLE", g->style3d == 1 ? "PIE_DPSTYLE_3D" : g->style3d == 2 ? "PIE_DPSTYLE_SHADOW" : "PIE_DPSTYLE_2D");
    cd_MenuShow(d, "PIE_DEPTH", kDepth, l->depth == 15 ? kDepth[0] : l->depth == 25 ? kDepth[2] : kDepth[1]);
    depth_rule(d);
    // Type, angle and order are shown from the first pie, and from the layout's own fields when
    // there are no pies.
    const ChartPie* first = l->pieCount > 0 && l->pieList ? &l->pieList[0] : nullptr;
    uint32_t type = first ? first->pieType : l->pieType;
    cd_GroupSelect(d, "PIE_TYPE", type == 3 ? "PIE_TYPE_TOPHALF" : type == 4 ? "PIE_TYPE_RIGHTHALF" : "PIE_TYPE_WHOLE");
    // The cast drops the fraction, so an angle of 30.5 is shown as 30.
    cd_SetInteger(d, "PIE_START_ANGLE", (long)(first ? first->startAngle : l->startAngle));
    type_rule(d);
    uint32_t sort = first ? first->sortMode : l->sortMode;
    cd_GroupSelect(d, "PIE_SORT", sort == 1 ? "PIE_SORT_ASCEND" : sort == 2 ? "PIE_SORT_DESCEND" : "PIE_SORT_UNSORTED");
    cd_SetToggle(d, "PIE_PROPORTIONAL", l->proportional);
    cd_EnableOne(d, "PIE_PROPORTIONAL", l->pieCount >= 2);
    link_button_rule(d);
}

int style_apply(ChartDialog* d) {
    ChartGraph* g = d->bound.graph;
    if (!g || !g->pies) return 1;
    PieLayout* l = g->pies;
    // The link first, from the link dialog's state (whether or not it is
    // open); it stays written when a start angle below is refused.
    bool link_changed = false;
    // If the link dialog was never made, the link stays as it is. If it was, its toggle decides,
    // and switching on takes effect only with a slice chosen.
    if (ChartDialog* ld = cd_Find(CD_PIE_LINK)) {
        if (cd_GetToggle(ld, "PIELINK_1TO2")) {
            int slice = chosen_slice(ld, g);
            if (slice >= 0) {
                if (d->bound.engine.pie_link_set) {
                    link_changed = d->bound.engine.pie_link_set(g, slice) == 1;
                } else if (l->link && (!l->linkOn || l->link->slice != slice)) {
                    l->linkOn = 1;
                    l->link->slice = (uint16_t)slice;
                    link_changed = true;
                }
            }
        } else if (l->linkOn) {
            l->linkOn = 0;
            link_changed = true;
        }
    }
    const char* t = cd_MenuShown(d, "PIE_TILT", kTilt);
    int16_t tilt = 100;
    for (int k = 0; k < 4; k++)
        if (t == kTilt[k]) tilt = (int16_t)kTiltValues[k];
    // The stored depth is kept unless 3-D is selected, so switching to 2-D or shadow does not lose
    // it.
    int16_t depth = l->depth;
    uint32_t style = 0;
    if (selected(d, "PIE_DPSTYLE", "PIE_DPSTYLE_3D")) {
        const char* m = cd_MenuShown(d, "PIE_DEPTH", kDepth);
        depth = m == kDepth[0] ? 15 : m == kDepth[1] ? 20 : 25;
        style = 1;
    } else if (selected(d, "PIE_DPSTYLE", "PIE_DPSTYLE_SHADOW")) {
        style = 2;
    }
    uint32_t type = selected(d, "PIE_TYPE", "PIE_TYPE_RIGHTHALF") ? 4 : selected(d, "PIE_TYPE", "PIE_TYPE_TOPHALF") ? 3 : 0;
    uint32_t sort = selected(d, "PIE_SORT", "PIE_SORT_ASCEND") ? 1 : selected(d, "PIE_SORT", "PIE_SORT_DESCEND") ? 2 : 0;
    double angle = l->startAngle;
    // Half pies have no editable start angle, so the field is neither read nor checked for them
    // and the stored angle stays.
    if (type == 0) {
        int refused = 0;
        long a = cd_ReadInteger(d, "PIE_START_ANGLE", 0, 360, &refused);
        if (refused) return 0;
        // Shows the number as it was read; an empty field, for example, becomes 0.
        cd_SetInteger(d, "PIE_START_ANGLE", a);
        // Compared with the whole part that was shown, so an untouched field does not lose a
        // fraction: with 30.5 stored and 30 read, the angle stays 30.5.
        if (a != (long)l->startAngle) angle = (double)a;
    }
    uint32_t proportional = (uint32_t)cd_GetToggle(d, "PIE_PROPORTIONAL");
    const bool sorted = sort != l->sortMode;
    const bool changed = tilt != l->tilt || depth != l->depth || style != g->style3d || type != l->pieType || sorted ||
                         angle != l->startAngle || proportional != l->proportional;
    if (changed) {
        l->pieType = type;
        l->sortMode = sort;
        g->style3d = style;
        l->startAngle = angle;
        l->tilt = tilt;
        l->proportional = proportional;
        l->depth = depth;
        // The settings apply to the whole chart, so each pie gets the same type, order and angle
        // as the layout.
        for (int p = 0; p < l->pieCount && l->pieList; p++) {
            ChartPie& pie = l->pieList[p];
            pie.pieType = type;
            pie.sortMode = sort;
            pie.startAngle = angle;
            // Set only when the order itself changed; a change of tilt alone, say, clears it.
            pie.resort = sorted ? 1 : 0;
        }
    }
    // A changed link needs the rebuild even when none of the style values differ.
    if (changed || link_changed) cd_Rebuild(d, 2);
    return 1;
}

}  // namespace

// The only pie dialog with working state, and so the only one with a done operation.
const CdClass cd_kPieSlices = {
    .file = "zchpie_slice.vr",
    .confirm = "SLICE_CONFIRM",
    .made = slices_made,
    .fill = slices_fill,
    .apply = slices_apply,
    .done = slices_done,
    .follow = kSlicesFollow,
    .fill_after_open = 1,
    .needs = 1,
    .applies_current = 0,
};

// Does not follow the chart selection, so its bound graph can differ from the style dialog's.
const CdClass cd_kPieLink = {
    .file = "zcp_link.vr",
    .confirm = "PIELINK_CONFIRM",
    .made = link_made,
    .fill = link_fill,
    .apply = link_apply,
    .done = nullptr,
    .follow = nullptr,
    .fill_after_open = 1,
    .needs = 1,
    .applies_current = 0,
};

const CdClass cd_kPieStyle = {
    .file = "zchpie_style.vr",
    .confirm = "PIE_CONFIRM",
    .made = style_made,
    .fill = style_fill,
    .apply = style_apply,
    .done = nullptr,
    .follow = kStyleFollow,
    .fill_after_open = 1,
    .needs = 1,
    .applies_current = 0,
};
