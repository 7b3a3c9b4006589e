// cd_plotframe.cpp - the plot-frame dialog ("cplframe_xy.vr"): which edges
// of the plot area are framed, the plot area's fill and line colours,
// clipped or broken off-scale values, and the goal band with its colour
// and its two values.
//
// The fields are written in the dialog's order: the frame, the colours,
// off-scale, then the goal band.  The goal values are read with their
// fraction, the upper one within the Y1 axis' range, the lower one between
// the Y1 minimum and the upper value; a refused value shows the notice and
// ends the apply there (what was written before it stays, not yet laid
// out), and OK still closes the dialog.
#include <cstring>

#include "chart/dialogs/cd_internal.h"
#include "drawing/ob_object.h"
#include "kit/glx_dialog.h"
#include "kit/glx_mem.h"
#include "text/txt_color.h"

namespace {

const char* const kFrameRadios[] = {"CHT_PL_NONE", "CHT_PL_XY", "CHT_PL_X", "CHT_PL_Y", "CHT_PL_FULL"};
const char* const kGoalItems[] = {"CHT_PL_GOAL_COLOR", "CHT_PL_GOAL_MAX", "CHT_PL_GOAL_MIN", nullptr};
void goal_toggled(GlxDialogItem* item, GlxInputEvent*) {
    ChartDialog* d = cd_DialogOfItem(item);
    if (d) cd_Enable(d, kGoalItems, cd_GetToggle(d, "CHT_PL_GOAL_ON") != 0);
}

int made(ChartDialog* d) {
    if (GlxDialogItem* i = cd_Item(d, "CHT_PL_GOAL_ON")) glx_ItemSetNotify(i, goal_toggled);
    return 0;
}

void fill(ChartDialog* d) {
    ChartGraph* g = d->bound.graph;
    if (!g) return;
    int frame = g->plotFrame >= 0 && g->plotFrame <= 4 ? g->plotFrame : 0;
    cd_GroupSelect(d, "CHT_PL_PL", kFrameRadios[frame]);
    ColorValue c{};
    if (cd_ObjectColour(g->plotSlot.object, AT_LINE_COLOR, &c) == 0) cd_ChooserSet(d, "CHT_PL_LINE_COLOR", &c);
    if (cd_ObjectColour(g->plotSlot.object, AT_FILL_COLOR, &c) == 0) cd_ChooserSet(d, "CHT_PL_FILL_COLOR", &c);
    cd_GroupSelect(d, "CHT_PL_OFFSCALE", g->offscale == 2 ? "CHT_PL_BROKEN" : "CHT_PL_CLIP");
    AxisLayout* l = g->axes;
    int on = l && l->goalOn;
    cd_SetToggle(d, "CHT_PL_GOAL_ON", on);
    cd_Enable(d, kGoalItems, on != 0);
    if (!on) return;
    if (l->goal && cd_ObjectColour(l->goal->slot.object, AT_FILL_COLOR, &c) == 0)
        cd_ChooserSet(d, "CHT_PL_GOAL_COLOR", &c);
    cd_SetNumber(d, "CHT_PL_GOAL_MIN", l->goal ? l->goal->lower : 0);
    cd_SetNumber(d, "CHT_PL_GOAL_MAX", l->goal ? l->goal->upper : 0);
}

int apply(ChartDialog* d) {
    ChartGraph* g = d->bound.graph;
    if (!g) return 1;   // the chart went away: nothing to apply to
    AxisLayout* l = g->axes;
    bool changed = false;
    const char* pl = cd_GroupSelected(d, "CHT_PL_PL");
    int32_t frame = 0;
    for (int k = 0; k < 5; k++)
        if (pl && strcmp(pl, kFrameRadios[k]) == 0) frame = k;
    if (frame != g->plotFrame) {
        g->plotFrame = frame;
        changed = true;
    }
    ColorValue want{}, have{};
    DrawObject* plot = g->plotSlot.object;
    if (plot && cd_ChooserGet(d, "CHT_PL_LINE_COLOR", &want) &&
        (cd_ObjectColour(plot, AT_LINE_COLOR, &have) != 0 || !cd_ColourEqual(&want, &have)))
        cd_SetObjectColour(plot, AT_LINE_COLOR, &want);
    if (plot && cd_ChooserGet(d, "CHT_PL_FILL_COLOR", &want) &&
        (cd_ObjectColour(plot, AT_FILL_COLOR, &have) != 0 || !cd_ColourEqual(&want, &have)))
        cd_SetObjectColour(plot, AT_FILL_COLOR, &want);
    const char* off = cd_GroupSelected(d, "CHT_PL_OFFSCALE");
    uint32_t offscale = off && strcmp(off, "CHT_PL_CLIP") == 0 ? 0 : 2;
    if (offscale != g->offscale) {
        g->offscale = offscale;
        changed = true;
    }
    if (cd_GetToggle(d, "CHT_PL_GOAL_ON") && l) {
        if (!l->goalOn || !l->goal) {
            // The band starts again from zero values (its record and the
            // user's attributes, when it had them, are kept: a band object
            // still standing observes the record).
            if (!l->goal) {
                l->goal = static_cast<GoalBand*>(glx_MemTryAllocZeroed(sizeof(GoalBand)));
                if (!l->goal) return 1;
            }
            l->goal->upper = l->goal->lower = 0;
            l->goalOn = 1;
            changed = true;
        }
        if (cd_ChooserGet(d, "CHT_PL_GOAL_COLOR", &want)) {
            DrawObject* o = l->goal->slot.object;
            if (o) {
                if (cd_ObjectColour(o, AT_FILL_COLOR, &have) != 0 || !cd_ColourEqual(&want, &have))
                    cd_SetObjectColour(o, AT_FILL_COLOR, &want);
            } else if (l->goal->slot.attrs) {
                AttrItem item = {};
                item.id = AT_FILL_COLOR;
                item.v.p = &want;
                ob_AttrSetApplyOne(l->goal->slot.attrs, &item);
                changed = true;
            } else if (AttrSet* set = cd_AttrsFromPlot(g, AT_FILL_COLOR, &want)) {
                l->goal->slot.attrs = set;
                changed = true;
            }
        }
        const double ymin = l->y1Axis ? l->y1Axis->min : 0, ymax = l->y1Axis ? l->y1Axis->max : 0;
        int refused = 0;
        const double upper = cd_ReadNumber(d, "CHT_PL_GOAL_MAX", ymin, ymax, &refused);
        if (refused) return 1;
        if (upper != l->goal->upper) {
            l->goal->upper = upper;
            changed = true;
        }
        const double lower = cd_ReadNumber(d, "CHT_PL_GOAL_MIN", ymin, l->goal->upper, &refused);
        if (refused) return 1;
        if (lower != l->goal->lower) {
            l->goal->lower = lower;
            changed = true;
        }
    } else if (l && l->goalOn) {
        l->goalOn = 0;   // the band record stays
        changed = true;
    }
    if (changed) cd_Rebuild(d, 2);
    return 1;
}

}  // namespace

const CdClass cd_kPlotFrame = {
    .file = "cplframe_xy.vr",
    .confirm = "CHT_PL_CONFIRM",
    .made = made,
    .fill = fill,
    .apply = apply,
    .done = nullptr,
    .follow = nullptr,
    .fill_after_open = 0,
    .needs = 2,
    .applies_current = 1,
};
