// cd_options.cpp - the options and styles dialog ("coptionx.vr"): 2-D,
// shadowed or 3-D drawing with depth and tilt, orientation, bar width and
// overlap, and the variant of every series family.
#include <cstring>

#include "chart/dialogs/cd_internal.h"
#include "kit/glx_dialog.h"

namespace {

// The order of the depth and tilt entries is part of the logic. fill and apply pick them by index,
// so low, medium and high stand for depths 10, 20 and 30, and the three tilts for angles 30, 45
// and 60. The closing null ends each list for the menu helpers.
const char* const kDepth[] = {"DEPTH_STYLE_LOW", "DEPTH_STYLE_MED", "DEPTH_STYLE_HIGH", nullptr};
const char* const kTilt[] = {"TILT_STYLE_30", "TILT_STYLE_45", "TILT_STYLE_60", nullptr};
const char* const kBar[] = {"OPT_BAR_CLUSTER", "OPT_BAR_OVERLAP", "OPT_BAR_STACKED", "OPT_BAR_100",
                            "OPT_BAR_PAIRED", nullptr};
const char* const kLine[] = {"OPT_LINE_NORMAL", "OPT_LINE_STEP", "OPT_LINE_CURVE", "OPT_LINE_INDEXED", nullptr};
const char* const kArea[] = {"OPT_AREA_OVERLAID", "OPT_AREA_STACKED", "OPT_AREA_100", nullptr};
const char* const kHiLo[] = {"OPT_HILO_BAR", "OPT_HILO_ERRORBAR", nullptr};
const char* const kDepthTilt[] = {"CHT_STYLE_DEPTH", "CHT_STYLE_TILT", nullptr};
const char* const kFollow[] = {"CHT_OPT_STYLES",    "CHT_OPT_ORIENTATION", "CHT_STYLE_DEPTH", "CHT_STYLE_TILT",
                               "CHT_OPT_BAR_WIDTH", "CHT_OPT_BAR_OVERLAP", "CHT_OPT_BAR",     "CHT_OPT_LINE",
                               "CHT_OPT_AREA",      "CHT_OPT_HILO",        nullptr};

// A family's menu: its entries and the variant each writes, and the entry
// each variant shows (0: the fallback entry).
struct FamilyMenu {
    const char* menu;
    const char* const* entries;
    // Runs parallel to entries: choosing entries[k] stores written[k]. Shorter lists leave zeros
    // at the tail, which apply does not reach because it stops at the null entry.
    int written[5];
    const char* (*shown)(int variant);
};
const char* bar_shown(int v) { return v == 2 ? "OPT_BAR_OVERLAP" : v == 3 ? "OPT_BAR_100" : v == 6 ? "OPT_BAR_STACKED" : "OPT_BAR_CLUSTER"; }
// Variant 9, which the curve entry writes, has no test of its own; it comes out through the
// fallback, as does a variant the menu has no entry for.
const char* line_shown(int v) { return v == 1 ? "OPT_LINE_NORMAL" : v == 5 ? "OPT_LINE_INDEXED" : v == 8 ? "OPT_LINE_STEP" : "OPT_LINE_CURVE"; }
const char* area_shown(int v) { return v == 3 ? "OPT_AREA_100" : v == 6 ? "OPT_AREA_STACKED" : "OPT_AREA_OVERLAID"; }
const char* hilo_shown(int v) { return v == 7 ? "OPT_HILO_ERRORBAR" : "OPT_HILO_BAR"; }
// Index 0 unused; families 1 bars, 2 lines, 3 areas, 4 hi-lo.
const FamilyMenu kFamilies[5] = {
    {nullptr, nullptr, {0}, nullptr},
    {"CHT_OPT_BAR", kBar, {1, 2, 6, 3, 6}, bar_shown},
    {"CHT_OPT_LINE", kLine, {1, 8, 9, 5}, line_shown},
    {"CHT_OPT_AREA", kArea, {1, 6, 3}, area_shown},
    {"CHT_OPT_HILO", kHiLo, {1, 7}, hilo_shown},
};

// Depth and tilt can be edited only while the 3-D style is selected. With no style selected the
// pointer is null and both menus are disabled.
void depth_rule(ChartDialog* d) {
    const char* s = cd_GroupSelected(d, "CHT_OPT_STYLES");
    cd_Enable(d, kDepthTilt, s && strcmp(s, "CHT_STYLE_3D_XY") == 0);
}

void styles_changed(GlxDialogItem* item, GlxInputEvent*) {
    if (ChartDialog* d = cd_DialogOfItem(item)) depth_rule(d);
}

int made(ChartDialog* d) {
    if (GlxDialogItem* i = cd_Item(d, "CHT_OPT_STYLES")) glx_ItemSetNotify(i, styles_changed);
    return 0;
}

// Without an axis layout the items keep what they showed before, since orientation and bar sizes
// are read from it.
void fill(ChartDialog* d) {
    ChartGraph* g = d->bound.graph;
    if (!g || !g->axes) return;
    int variant[5] = {-1, -1, -1, -1, -1};
    // Each family has one menu for all its series, so the last series of a family decides what is
    // shown. A family with no series stays at -1 and shows its first entry.
    for (int i = 0; i < g->seriesCount && g->series; i++) {
        int f = zchCodeFamily(g->series[i].code);
        if (f >= 1 && f <= 4) variant[f] = zchCodeVariant(g->series[i].code);
    }
    cd_GroupSelect(d, "CHT_OPT_STYLES", g->style3d == 1 ? "CHT_STYLE_3D_XY" : g->style3d == 2 ? "CHT_STYLE_SHADOW" : "CHT_STYLE_2D");
    // Must follow the style selection above, because the rule reads the selected radio back from
    // the dialog.
    depth_rule(d);
    cd_GroupSelect(d, "CHT_OPT_ORIENTATION", g->axes->vertical ? "CHT_OPT_VERTICAL" : "CHT_OPT_HORIZONTAL");
    cd_MenuShow(d, "CHT_STYLE_DEPTH", kDepth, g->depth == 10 ? kDepth[0] : g->depth == 30 ? kDepth[2] : kDepth[1]);
    cd_MenuShow(d, "CHT_STYLE_TILT", kTilt, g->angle == 30 ? kTilt[0] : g->angle == 60 ? kTilt[2] : kTilt[1]);
    cd_SetInteger(d, "CHT_OPT_BAR_WIDTH", g->axes->barWidth);
    cd_SetInteger(d, "CHT_OPT_BAR_OVERLAP", g->axes->barOverlap);
    for (int f = 1; f <= 4; f++) {
        const FamilyMenu& m = kFamilies[f];
        cd_MenuShow(d, m.menu, m.entries, variant[f] < 0 ? m.entries[0] : m.shown(variant[f]));
    }
}

int apply(ChartDialog* d) {
    ChartGraph* g = d->bound.graph;
    if (!g) return 1;
    int refused = 0;
    // Both numbers are read before the first write, so a refusal of either leaves the graph
    // untouched.
    long width = cd_ReadInteger(d, "CHT_OPT_BAR_WIDTH", 1, 100, &refused);
    if (refused) return 0;
    long overlap = cd_ReadInteger(d, "CHT_OPT_BAR_OVERLAP", 0, 100, &refused);
    if (refused) return 0;
    const char* o = cd_GroupSelected(d, "CHT_OPT_ORIENTATION");
    uint32_t vertical = o && strcmp(o, "CHT_OPT_VERTICAL") == 0 ? 1 : 0;
    const char* s = cd_GroupSelected(d, "CHT_OPT_STYLES");
    uint32_t style = s && strcmp(s, "CHT_STYLE_SHADOW") == 0 ? 2 : s && strcmp(s, "CHT_STYLE_3D_XY") == 0 ? 1 : 0;
    bool structure = false, look = false;
    AxisLayout* l = g->axes;
    if (l && width != l->barWidth) {
        l->barWidth = (int16_t)width;
        structure = true;
    }
    if (l && overlap != l->barOverlap) {
        l->barOverlap = (int16_t)overlap;
        structure = true;
    }
    const char* dm = cd_MenuShown(d, "CHT_STYLE_DEPTH", kDepth);
    // Entries are compared by address, which relies on cd_MenuShown handing back the pointer from
    // the table it was given. No shown entry gives the middle values, 20 and 45.
    int16_t depth = dm == kDepth[0] ? 10 : dm == kDepth[2] ? 30 : 20;
    const char* tm = cd_MenuShown(d, "CHT_STYLE_TILT", kTilt);
    int16_t angle = tm == kTilt[0] ? 30 : tm == kTilt[2] ? 60 : 45;
    if (depth != g->depth) {
        g->depth = depth;
        look = true;
    }
    if (angle != g->angle) {
        g->angle = angle;
        look = true;
    }
    // -1 means that the family's menu shows nothing, and its series then keep their variant.
    int chosen[5] = {-1, -1, -1, -1, -1};
    bool any = false;
    for (int f = 1; f <= 4; f++) {
        const FamilyMenu& m = kFamilies[f];
        const char* e = cd_MenuShown(d, m.menu, m.entries);
        for (int k = 0; e && m.entries[k]; k++)
            if (m.entries[k] == e) chosen[f] = m.written[k];
        any = any || chosen[f] >= 0;
    }
    if (any) {
        for (int i = 0; i < g->seriesCount && g->series; i++) {
            ChartSeries& sr = g->series[i];
            int f = zchCodeFamily(sr.code);
            if (f < 1 || f > 4 || chosen[f] < 0) continue;
            if (zchCodeVariant(sr.code) != chosen[f]) {
                // The code holds the family above the low byte and the variant in it: family 2
                // with variant 9 gives 0x209.
                sr.code = (uint16_t)(f * 0x100 + chosen[f]);
                structure = true;
            }
            // The line shape follows the variant and is set even when the code already matched: 9
            // gives 2, 8 gives 1, the others 0.
            if (f == 2) sr.lineShape = chosen[f] == 9 ? 2 : chosen[f] == 8 ? 1 : 0;
        }
    }
    // A structural change takes the full rebuild, mode 2, which also stands in for a pending look
    // change. Depth or tilt alone needs only mode 1, and with no difference nothing is rebuilt.
    if ((l && vertical != l->vertical) || structure || style != g->style3d) {
        g->style3d = style;
        if (l) l->vertical = vertical;
        cd_Rebuild(d, 2);
    } else if (look) {
        cd_Rebuild(d, 1);
    }
    return 1;
}

}  // namespace

const CdClass cd_kOptions = {
    .file = "coptionx.vr",
    .confirm = "CHT_XY_CONFIRM",
    .made = made,
    .fill = fill,
    .apply = apply,
    .done = nullptr,
    .follow = kFollow,
    .fill_after_open = 0,
    .needs = 2,
    .applies_current = 1,
};
