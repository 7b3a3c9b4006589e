// cd_axes.cpp - the three axis dialogs: ticks and grid lines
// ("za_ticks.vr"), tick labels and the axis title ("axslabel.vr"), and the
// scale ("za_scale.vr").  One panel shows one axis, chosen by an exclusive
// group; a working entry per axis (0 x, 1 Y1, 2 Y2) carries the edits of
// all three axes to one apply.
//
// The shown axis is kept as its entry number, never as a pointer into the
// graph, so a graph that goes away leaves nothing behind in the dialog.
#include <cstring>

#include "chart/dialogs/cd_internal.h"
#include "drawing/ob_object.h"
#include "kit/glx_dialog.h"
#include "kit/glx_mem.h"
#include "text/txt_color.h"

namespace {

// Positions and style are indices into kMajor, kMinor and kGridStyles. gridColour means something
// only while hasColour is set; without it apply leaves the grid colour alone.
struct TicksEntry {
    int32_t majorPos, minorPos;
    uint32_t gridOn;
    int hasColour;
    ColorValue gridColour;
    int32_t gridStyle;
};
// Unlike the other two entries, which apply compares field by field, this one is written as a
// whole when changed is set.
struct LabelsEntry {
    uint32_t changed;
    int32_t labelPos;
    uint32_t labelsOn;
    // Null when the axis has no title or the copy failed; comparisons treat it as an empty title.
    GlxChar* title;         // owned
};
struct ScaleEntry {
    // The axis stores the opposite flag, manual, so copy_entry and apply both invert it.
    int32_t linear, automatic;
    double min, max, step;
    int32_t minorCount;
};

// The state of one axis dialog.
struct AxisState {
    int shown;              // entry of the shown axis, -1 for none
    const char* choice;     // the chooser's remembered radio
    // copy_entry fills all three arrays whatever the dialog's kind, but panel_read and apply use
    // just the one that belongs to it.
    TicksEntry ticks[3];
    LabelsEntry labels[3];
    ScaleEntry scale[3];
};

// The items of each dialog's chooser, by entry (x, Y1, Y2).
struct Chooser {
    // A radio's place in the array is its entry number; null stands for an entry the dialog has no
    // radio for, as x in the scale dialog.
    const char* group;
    const char* radios[3];
};
const Chooser kTicksChooser = {"CHT_AT_WHICH", {"CHT_AT_XAXIS", "CHT_AT_YAXIS", "CHT_AT_2NDAXIS"}};
const Chooser kLabelsChooser = {"CHT_AL_WHICH", {"CHT_AL_XAXIS", "CHT_AL_YAXIS", "CHT_AL_2NDYAXIS"}};
const Chooser kScaleChooser = {"CHT_AS_WHICH", {nullptr, "CHT_AS_YAXIS", "CHT_AS_2NDYAXIS"}};

// Any kind other than ticks and labels counts as the scale; panel_read, panel_fill and apply
// branch the same way.
const Chooser& chooser_of(const ChartDialog* d) {
    return d->kind == CD_AXIS_TICKS ? kTicksChooser : d->kind == CD_AXIS_LABELS ? kLabelsChooser : kScaleChooser;
}
AxisState* state(ChartDialog* d) { return static_cast<AxisState*>(d->state); }

// Looks the axis up afresh in the bound graph on each call. Entry 2 gives null while y2On is
// clear, even if a y2Axis exists, so callers must be ready for null.
ChartAxis* axis_of(ChartDialog* d, int entry) {
    AxisLayout* l = d->bound.graph ? d->bound.graph->axes : nullptr;
    if (!l) return nullptr;
    if (entry == 0) return l->xAxis;
    if (entry == 1) return l->y1Axis;
    return l->y2On ? l->y2Axis : nullptr;
}

// The order is the stored value: majorPos 0 is the first name and 3 the last. ticks_panel_read
// writes the index straight back, so reordering the names would change what charts mean.
const char* const kMajor[] = {"CHT_AT_MAJORIN", "CHT_AT_MAJOROUT", "CHT_AT_MAJORBOTH", "CHT_AT_MAJORNONE"};
const char* const kMinor[] = {"CHT_AT_MINORIN", "CHT_AT_MINOROUT", "CHT_AT_MINORBOTH", "CHT_AT_MINORNONE"};
const char* const kGridStyles[] = {"CHT_AT_GRID_DASHDOT", "CHT_AT_GRID_SOLID", "CHT_AT_GRID_DASH", "CHT_AT_GRID_DOT"};
// The closing null ends the list, as cd_Enable is given no count.
const char* const kGridItems[] = {"CHT_AT_GRID_COLOR", "CHT_AT_GRID_LS", nullptr};
const char* const kScaleNumbers[] = {"CHT_AS_MAXVALUE", "CHT_AS_MINVALUE", "CHT_AS_INC", "CHT_AS_MINOR", nullptr};
const char* const kLabelsFollow[] = {"CHT_AL_WHICH", "CHT_AL_POS", "CHT_AL_HIDE", "CHT_AL_FORMAT",
                                     "CHT_AL_TITLE", "CHT_AL_TEXTATTR", nullptr};

// Gives -1 for a null tag as well as for an unknown one; the ticks reader then keeps the value its
// entry already had.
int index_of(const char* const* radios, int n, const char* tag) {
    for (int k = 0; k < n; k++)
        if (tag && strcmp(tag, radios[k]) == 0) return k;
    return -1;
}

// ---- panels ------------------------------------------------------------------------------
void ticks_panel_fill(ChartDialog* d, const ChartAxis* a) {
    // The tables have four names, so a stored value above 3 passes null instead of reading past
    // the end. The fields are unsigned and need no lower check.
    cd_GroupSelect(d, "CHT_AT_MAJORPOS", a->majorPos <= 3 ? kMajor[a->majorPos] : nullptr);
    cd_GroupSelect(d, "CHT_AT_MINORPOS", a->minorPos <= 3 ? kMinor[a->minorPos] : nullptr);
    cd_SetToggle(d, "CHT_AT_GRIDON", a->gridOn);
    cd_Enable(d, kGridItems, a->gridOn != 0);
    // With the grid off, colour and style stay unfilled, and ticks_panel_read stops at the same
    // point, so leftovers in those items do not reach the entry.
    if (!a->gridOn) return;
    ColorValue c{};
    if (a->gridSlot && cd_ObjectColour(a->gridSlot->object, AT_LINE_COLOR, &c) == 0)
        cd_ChooserSet(d, "CHT_AT_GRID_COLOR", &c);
    cd_GroupSelect(d, "CHT_AT_GRID_LS", a->gridStyle <= 3 ? kGridStyles[a->gridStyle] : nullptr);
}

int ticks_panel_read(ChartDialog* d, TicksEntry* e) {
    int k = index_of(kMajor, 4, cd_GroupSelected(d, "CHT_AT_MAJORPOS"));
    if (k >= 0) e->majorPos = k;
    k = index_of(kMinor, 4, cd_GroupSelected(d, "CHT_AT_MINORPOS"));
    if (k >= 0) e->minorPos = k;
    e->gridOn = (uint32_t)cd_GetToggle(d, "CHT_AT_GRIDON");
    if (!e->gridOn) return 0;
    ColorValue c{};
    // Without a colour from the chooser, the entry keeps the colour and flag that copy_entry gave
    // it.
    if (cd_ChooserGet(d, "CHT_AT_GRID_COLOR", &c)) {
        e->gridColour = c;
        e->hasColour = 1;
    }
    k = index_of(kGridStyles, 4, cd_GroupSelected(d, "CHT_AT_GRID_LS"));
    if (k >= 0) e->gridStyle = k;
    return 0;
}

void labels_panel_fill(ChartDialog* d, const ChartAxis* a) {
    // Not checked here: switch_axis, the caller of panel_fill, has already made sure of graph and
    // axes.
    AxisLayout* l = d->bound.graph->axes;
    cd_GroupEnable(d, "CHT_AL_POS", "CHT_AL_POS_STAGGERED", a->kind == 0 && l->vertical);
    // 0 is staggered, 2 angled and anything else horizontal. The reader turns horizontal into 1,
    // so a stored 3 would come back as 1 and count as a change.
    cd_GroupSelect(d, "CHT_AL_POS", a->labelPos == 0 ? "CHT_AL_POS_STAGGERED" : a->labelPos == 2 ? "CHT_AL_POS_ANGLED" : "CHT_AL_POS_HORZ");
    // The item says "hide" while the field says "on", hence the inversion here and in
    // labels_panel_read.
    cd_SetToggle(d, "CHT_AL_HIDE", !a->labelsOn);
    char* title = a->title.text ? glx_StringToNative(a->title.text) : nullptr;
    cd_SetText(d, "CHT_AL_TITLE", title ? title : "");
    glx_MemFree(title);
}

int labels_panel_read(ChartDialog* d, LabelsEntry* e) {
    const char* p = cd_GroupSelected(d, "CHT_AL_POS");
    int32_t pos = p && strcmp(p, "CHT_AL_POS_ANGLED") == 0 ? 2 : p && strcmp(p, "CHT_AL_POS_STAGGERED") == 0 ? 0 : 1;
    uint32_t shown = cd_GetToggle(d, "CHT_AL_HIDE") ? 0 : 1;
    // Compared before the entry is overwritten. The flag is only raised in this function;
    // copy_entry clears it at the next fill.
    if (pos != e->labelPos || shown != e->labelsOn) e->changed = 1;
    e->labelPos = pos;
    e->labelsOn = shown;
    std::string text = cd_GetText(d, "CHT_AL_TITLE", 255);
    GlxChar* title = glx_StringTryFromNative(text.c_str());
    // On failure the entry keeps its old title, though position and visibility have been taken
    // already.
    if (!title) return -1;
    // The new string has one owner either way: the entry takes it when it differs, otherwise it is
    // freed below. An empty field on an axis without a title is no change.
    if (glx_StringCompare(title, e->title ? e->title : u"") != 0) {
        glx_StringFree(e->title);
        e->title = title;
        e->changed = 1;
    } else {
        glx_StringFree(title);
    }
    return 0;
}

// The numbers can be edited only with a manual, non-logarithmic scale; manual with log still
// disables them. It runs after each fill and whenever method or type changes.
void scale_rule(ChartDialog* d) {
    const char* m = cd_GroupSelected(d, "CHT_AS_METHOD");
    const char* t = cd_GroupSelected(d, "CHT_AS_TYPE");
    bool off = (m && strcmp(m, "CHT_AS_AUTOMATIC") == 0) || (t && strcmp(t, "CHT_AS_LOG") == 0);
    cd_Enable(d, kScaleNumbers, !off);
}

void scale_panel_fill(ChartDialog* d, const ChartAxis* a) {
    cd_GroupSelect(d, "CHT_AS_TYPE", a->linear ? "CHT_AS_LINEAR" : "CHT_AS_LOG");
    cd_GroupSelect(d, "CHT_AS_METHOD", a->manual ? "CHT_AS_MANUAL" : "CHT_AS_AUTOMATIC");
    cd_SetNumber(d, "CHT_AS_MAXVALUE", a->max);
    cd_SetNumber(d, "CHT_AS_MINVALUE", a->min);
    cd_SetNumber(d, "CHT_AS_INC", a->step);
    cd_SetInteger(d, "CHT_AS_MINOR", a->minorCount);
    scale_rule(d);
}

// Every number is checked before the entry takes any: -1 leaves the entry
// as it was.
int scale_panel_read(ChartDialog* d, ScaleEntry* e) {
    const char* t = cd_GroupSelected(d, "CHT_AS_TYPE");
    const char* m = cd_GroupSelected(d, "CHT_AS_METHOD");
    int refused = 0;
    // The order matters, as each accepted number bounds the next: with a maximum of 100 the
    // minimum may reach 100, and with a minimum of 20 the step must lie in 0..80. Returning at the
    // first refusal keeps a rejected number from serving as a limit.
    double max = cd_ReadNumber(d, "CHT_AS_MAXVALUE", -999999, 999999, &refused);
    if (refused) return -1;
    double min = cd_ReadNumber(d, "CHT_AS_MINVALUE", -999999, max, &refused);
    if (refused) return -1;
    double step = cd_ReadNumber(d, "CHT_AS_INC", 0, max - min, &refused);
    if (refused) return -1;
    long minor = cd_ReadInteger(d, "CHT_AS_MINOR", 0, 20, &refused);
    if (refused) return -1;
    e->linear = t && strcmp(t, "CHT_AS_LINEAR") == 0 ? 1 : 0;
    e->automatic = m && strcmp(m, "CHT_AS_AUTOMATIC") == 0 ? 1 : 0;
    e->max = max;
    e->min = min;
    e->step = step;
    e->minorCount = (int32_t)minor;
    return 0;
}

// Moves the panel's contents into the working entry, not into the graph. A non-zero result is a
// refusal, which stops apply but not a change of axis.
int panel_read(ChartDialog* d, int entry) {
    AxisState* st = state(d);
    if (d->kind == CD_AXIS_TICKS) return ticks_panel_read(d, &st->ticks[entry]);
    if (d->kind == CD_AXIS_LABELS) return labels_panel_read(d, &st->labels[entry]);
    return scale_panel_read(d, &st->scale[entry]);
}

void panel_fill(ChartDialog* d, const ChartAxis* a) {
    if (d->kind == CD_AXIS_TICKS) ticks_panel_fill(d, a);
    else if (d->kind == CD_AXIS_LABELS) labels_panel_fill(d, a);
    else scale_panel_fill(d, a);
}

// ---- switching, filling, applying ------------------------------------------------------------
void switch_axis(ChartDialog* d) {
    AxisState* st = state(d);
    if (!st || !d->bound.graph || !d->bound.graph->axes) return;
    if (st->shown >= 0) panel_read(d, st->shown);   // a refusal shows its notice; the switch goes on
    const Chooser& ch = chooser_of(d);
    // Remembered so that fill can select the same radio again when the dialog is filled anew.
    st->choice = cd_GroupSelected(d, ch.group);
    // Entry 0 stands when no radio matches, so the loop needs to test only 1 and 2.
    int entry = 0;
    for (int k = 1; k < 3; k++)
        if (st->choice && ch.radios[k] && strcmp(st->choice, ch.radios[k]) == 0) entry = k;
    ChartAxis* a = axis_of(d, entry);
    if (!a) {
        // No second axis on this chart: show the x axis (Y1 for the scale).
        entry = d->kind == CD_AXIS_SCALE ? 1 : 0;
        a = axis_of(d, entry);
        if (!a) return;
    }
    // Holds the entry really on the panel, which after the fallback differs from the radio in
    // choice; the next panel_read must store into this one.
    st->shown = entry;
    panel_fill(d, a);
}

void chooser_changed(GlxDialogItem* item, GlxInputEvent*) {
    if (ChartDialog* d = cd_DialogOfItem(item)) switch_axis(d);
}

// Overwrites the entry from the graph, pending edits included.
void copy_entry(ChartDialog* d, int entry, const ChartAxis* a) {
    AxisState* st = state(d);
    TicksEntry& t = st->ticks[entry];
    t.majorPos = (int32_t)a->majorPos;
    t.minorPos = (int32_t)a->minorPos;
    t.gridOn = a->gridOn;
    // An axis without a grid slot, or an object whose colour cannot be read, leaves the flag 0,
    // and gridColour must then not be used.
    t.hasColour = a->gridSlot && cd_ObjectColour(a->gridSlot->object, AT_LINE_COLOR, &t.gridColour) == 0;
    t.gridStyle = (int32_t)a->gridStyle;
    LabelsEntry& l = st->labels[entry];
    l.changed = 0;
    l.labelPos = (int32_t)a->labelPos;
    l.labelsOn = a->labelsOn;
    // Releases the title of an earlier fill; on the first one it is null because made zeroes the
    // state.
    glx_StringFree(l.title);
    l.title = a->title.text ? glx_StringTryDup(a->title.text) : nullptr;
    ScaleEntry& s = st->scale[entry];
    s.linear = (int32_t)a->linear;
    s.automatic = a->manual ? 0 : 1;
    s.min = a->min;
    s.max = a->max;
    s.step = a->step;
    s.minorCount = a->minorCount;
}

void fill(ChartDialog* d) {
    AxisState* st = state(d);
    ChartGraph* g = d->bound.graph;
    if (!st || !g || !g->axes) return;
    // With no axis shown, switch_axis skips its read; otherwise the old panel contents would
    // overwrite the entries copied just below.
    st->shown = -1;
    for (int e = 0; e < 3; e++)
        if (ChartAxis* a = axis_of(d, e)) copy_entry(d, e, a);
    const Chooser& ch = chooser_of(d);
    // Same condition as axis_of for entry 2, so the radio is offered only when that axis can be
    // shown.
    cd_GroupEnable(d, ch.group, ch.radios[2], g->axes->y2On && g->axes->y2Axis);
    // Must come before switch_axis, which reads the choice back from the group.
    cd_GroupSelect(d, ch.group, st->choice);
    switch_axis(d);
}

// Returns 0 only when the shown panel is refused, before the graph has been touched; with nothing
// to apply to it returns 1. The other axes come from their entries.
int apply(ChartDialog* d) {
    AxisState* st = state(d);
    ChartGraph* g = d->bound.graph;
    if (!st || !g || !g->axes) return 1;
    if (st->shown >= 0 && panel_read(d, st->shown) != 0) return 0;
    bool changed = false;
    for (int e = 0; e < 3; e++) {
        ChartAxis* a = axis_of(d, e);
        if (!a) continue;
        if (d->kind == CD_AXIS_TICKS) {
            const TicksEntry& t = st->ticks[e];
            // Fields are written only when they differ, so an apply without edits triggers no
            // rebuild.
            if ((uint32_t)t.majorPos != a->majorPos) a->majorPos = (uint32_t)t.majorPos, changed = true;
            if ((uint32_t)t.minorPos != a->minorPos) a->minorPos = (uint32_t)t.minorPos, changed = true;
            if (t.gridOn != a->gridOn) a->gridOn = t.gridOn, changed = true;
            // With the grid off, the axis keeps its grid colour and style for later.
            if (!t.gridOn) continue;
            DrawObject* o = a->gridSlot ? a->gridSlot->object : nullptr;
            ColorValue have{};
            // A drawn grid line is recoloured directly, also when its present colour cannot be
            // read for the comparison.
            if (o && t.hasColour && (cd_ObjectColour(o, AT_LINE_COLOR, &have) != 0 || !cd_ColourEqual(&have, &t.gridColour))) {
                cd_SetObjectColour(o, AT_LINE_COLOR, &t.gridColour);
                changed = true;
            } else if (!o && t.hasColour) {
                // With no object yet, the colour goes into the slot's attributes. A new slot is
                // zeroed, so its attrs are null and the branch that builds them is taken. If the
                // allocation fails, the colour is skipped and the rest of the axis still applies.
                if (!a->gridSlot) a->gridSlot = static_cast<ChartSlot*>(glx_MemTryAllocZeroed(sizeof(ChartSlot)));
                if (a->gridSlot) {
                    if (a->gridSlot->attrs) {
                        AttrItem item = {};
                        item.id = AT_LINE_COLOR;
                        item.v.p = &t.gridColour;
                        ob_AttrSetApplyOne(a->gridSlot->attrs, &item);
                    } else {
                        a->gridSlot->attrs = cd_AttrsFromPlot(g, AT_LINE_COLOR, &t.gridColour);
                    }
                    // There is no object colour to compare with here, so a known colour counts as
                    // a change every time.
                    changed = true;
                }
            }
            if ((uint32_t)t.gridStyle != a->gridStyle) a->gridStyle = (uint32_t)t.gridStyle, changed = true;
        } else if (d->kind == CD_AXIS_LABELS) {
            LabelsEntry& l = st->labels[e];
            if (!l.changed) continue;
            a->labelsOn = l.labelsOn;
            a->labelPos = (uint32_t)l.labelPos;
            // The axis gets its own copy, because the entry still owns l.title and done will free
            // it.
            GlxChar* copy = l.title ? glx_StringTryDup(l.title) : nullptr;
            glx_StringFree(a->title.text);
            a->title.text = copy;
            changed = true;
        } else {
            const ScaleEntry& s = st->scale[e];
            uint32_t manual = s.automatic ? 0 : 1;
            if (manual != a->manual) a->manual = manual, changed = true;
            if ((uint32_t)s.linear != a->linear) a->linear = (uint32_t)s.linear, changed = true;
            // Compared at float precision, so rounding alone is no change: a stored 0.10000000149
            // and a typed 0.1 are the same float. The value written is the full double.
            if ((float)s.max != (float)a->max) a->max = s.max, changed = true;
            if ((float)s.min != (float)a->min) a->min = s.min, changed = true;
            if ((float)s.step != (float)a->step) a->step = s.step, changed = true;
            if (s.minorCount != a->minorCount) a->minorCount = (int16_t)s.minorCount, changed = true;
        }
    }
    // One rebuild after the loop covers the edits of all axes.
    if (changed) cd_Rebuild(d, d->kind == CD_AXIS_SCALE ? 2 : 1);
    return 1;
}

void grid_toggled(GlxDialogItem* item, GlxInputEvent*) {
    // Changes only which items can be used; the entry takes the toggle at the next panel_read.
    if (ChartDialog* d = cd_DialogOfItem(item)) cd_Enable(d, kGridItems, cd_GetToggle(d, "CHT_AT_GRIDON") != 0);
}
void scale_changed(GlxDialogItem* item, GlxInputEvent*) {
    if (ChartDialog* d = cd_DialogOfItem(item)) scale_rule(d);
}

int made(ChartDialog* d) {
    // Zeroed memory is required: copy_entry frees each title before setting it.
    auto* st = static_cast<AxisState*>(glx_MemTryAllocZeroed(sizeof(AxisState)));
    if (!st) return -1;
    d->state = st;
    // 0 would mean that the x axis is on the panel, and the first switch would read a panel not
    // yet filled.
    st->shown = -1;
    const Chooser& ch = chooser_of(d);
    // The scale starts on Y1, as its radios[0] is null.
    st->choice = d->kind == CD_AXIS_SCALE ? "CHT_AS_YAXIS" : ch.radios[0];
    if (GlxDialogItem* i = cd_Item(d, ch.group)) glx_ItemSetNotify(i, chooser_changed);
    if (d->kind == CD_AXIS_TICKS)
        if (GlxDialogItem* i = cd_Item(d, "CHT_AT_GRIDON")) glx_ItemSetNotify(i, grid_toggled);
    if (d->kind == CD_AXIS_SCALE) {
        if (GlxDialogItem* i = cd_Item(d, "CHT_AS_METHOD")) glx_ItemSetNotify(i, scale_changed);
        if (GlxDialogItem* i = cd_Item(d, "CHT_AS_TYPE")) glx_ItemSetNotify(i, scale_changed);
    }
    return 0;
}

void done(ChartDialog* d) {
    if (AxisState* st = state(d)) {
        // The titles are the only blocks the state owns, so they go first.
        for (LabelsEntry& l : st->labels) glx_StringFree(l.title);
        glx_MemFree(st);
    }
    // A null state makes fill, switch_axis and apply return early, and a second call of done
    // harmless.
    d->state = nullptr;
}

}  // namespace

// The three classes share the same four functions, which tell the dialogs apart by d->kind; a
// change to one of them reaches all three.
const CdClass cd_kAxisTicks = {
    .file = "za_ticks.vr",
    .confirm = "CHT_AT_CONFIRM",
    .made = made,
    .fill = fill,
    .apply = apply,
    .done = done,
    .follow = nullptr,
    .fill_after_open = 0,
    .needs = 2,
    .applies_current = 0,
};

const CdClass cd_kAxisLabels = {
    .file = "axslabel.vr",
    .confirm = "CHT_AL_CONFIRM",
    .made = made,
    .fill = fill,
    .apply = apply,
    .done = done,
    .follow = kLabelsFollow,
    .fill_after_open = 0,
    .needs = 2,
    .applies_current = 0,
};

const CdClass cd_kAxisScale = {
    .file = "za_scale.vr",
    .confirm = "CHT_AS_CONFIRM",
    .made = made,
    .fill = fill,
    .apply = apply,
    .done = done,
    .follow = nullptr,
    .fill_after_open = 0,
    .needs = 2,
    .applies_current = 0,
};
