// cd_legend.cpp - the chart gallery ("cgallery.vr"), where the user picks
// the kind of a new chart, and the legend dialog ("zclegend.vr"): the
// legend on or off, framed, shadowed, and where it stands.
#include <cstring>

#include "chart/dialogs/cd_dialogs.h"
#include "chart/dialogs/cd_internal.h"
#include "kit/glx_dialog.h"
#include "kit/glx_tag.h"

namespace {

// ---- gallery ---------------------------------------------------------------------------
// ORDER KIND: the palette tags by chart kind 0 to 9.
const char* const kKindTags[] = {"ADD_BULLET", "ADD_COLUMN", "ADD_BAR",    "ADD_SCATTER", "ADD_LINE",
                                 "ADD_AREA",   "ADD_PIE",    "ADD_SPIDER", "ADD_HILO",    "ADD_TABLE"};

// The palette's cells carry the add-chart tags, which are commands of the
// program too (ADD_BULLET adds a bullet chart at once): a click on a cell
// only chooses it, so the gallery keeps the cells' commands to itself.
int gallery_command(GlxObject*, GlxTag command, void*, void*) {
    for (const char* tag : kKindTags)
        if (command == glx_InternTag(tag)) return 1;
    return 0;
}

// OK: the program adds the chosen chart (its CHT_GG_CONFIRM_APPLY command,
// issued from the gallery so that it finds the palette and the toggle).
int gallery_ok(GlxDialog* dialog, GlxDialogItem*, void*) {
    glx_IssueCommand(&dialog->window.object, glx_InternTag("CHT_GG_CONFIRM_APPLY"), nullptr);
    return 1;
}

// "Add a chart" chosen; "Change the chart" enabled or not.
void gallery_offer(ChartDialog* d, int change) {
    cd_GroupSelect(d, "CHT_GG_ADD_CHANGE_CHART", "CHT_GG_ADDCHART");
    if (GlxDialogItem* group = cd_Item(d, "CHT_GG_ADD_CHANGE_CHART")) glx_PaletteItemEnable(group, 0, 1, change != 0);
}

int gallery_made(ChartDialog* d) {
    glx_ConfirmSetButtonFlag(d->confirm, GLX_CONFIRM_APPLY, false);
    glx_ConfirmSetApply(d->confirm, gallery_ok);
    glx_DialogSetCommandHook(&d->confirm->dialog, gallery_command, nullptr);
    gallery_offer(d, 0);
    return 0;
}

// ---- legend ----------------------------------------------------------------------------
const char* const kPlaces[] = {"CHT_LG_HORZ_IN", "CHT_LG_HORZ_OUT", "CHT_LG_VERT_IN", "CHT_LG_VERT_OUT"};
const char* const kShown[] = {"CHT_LG_SHOW_FRAME", "CHT_LG_FILL_COLOR", "CHT_LG_LINE_COLOR", "CHT_LG_SHADOW",
                              "CHT_LG_SHADOW_COLOR", "CHT_LG_LOCATION", nullptr};

void show_toggled(GlxDialogItem* item, GlxInputEvent*) {
    ChartDialog* d = cd_DialogOfItem(item);
    if (d) cd_Enable(d, kShown, cd_GetToggle(d, "CHT_LG_SHOW") != 0);
}

int legend_made(ChartDialog* d) {
    if (GlxDialogItem* i = cd_Item(d, "CHT_LG_SHOW")) glx_ItemSetNotify(i, show_toggled);
    return 0;
}

void legend_fill(ChartDialog* d) {
    ChartGraph* g = d->bound.graph;
    if (!g) return;
    cd_SetToggle(d, "CHT_LG_SHOW", g->legendOn ? 1 : 0);
    cd_Enable(d, kShown, g->legendOn != 0);
    if (!g->legendOn) return;
    cd_SetToggle(d, "CHT_LG_SHOW_FRAME", g->legend && g->legend->frameOn);
    cd_SetToggle(d, "CHT_LG_SHADOW", g->legend && g->legend->shadowOn);
    uint32_t p = g->legendPosition;
    cd_GroupSelect(d, "CHT_LG_LOCATION", p >= 1 && p <= 4 ? kPlaces[p - 1] : nullptr);
}

int legend_apply(ChartDialog* d) {
    ChartGraph* g = d->bound.graph;
    if (!g) return 1;
    bool changed = false;
    const uint32_t on = cd_GetToggle(d, "CHT_LG_SHOW") ? 1 : 0;
    if (on != (g->legendOn ? 1u : 0u)) {
        if (!g->legendOn && d->bound.engine.legend_entries) d->bound.engine.legend_entries(g, 1, 1);
        g->legendOn = on;
        changed = true;
    }
    uint32_t position = g->legendPosition;
    if (on) {
        if (g->legend) {
            uint32_t frame = (uint32_t)cd_GetToggle(d, "CHT_LG_SHOW_FRAME");
            uint32_t shadow = (uint32_t)cd_GetToggle(d, "CHT_LG_SHADOW");
            if (frame != g->legend->frameOn || shadow != g->legend->shadowOn) changed = true;
            g->legend->frameOn = frame;
            g->legend->shadowOn = shadow;
        }
        const char* at = cd_GroupSelected(d, "CHT_LG_LOCATION");
        position = 3;
        for (uint32_t k = 0; k < 4; k++)
            if (at && strcmp(at, kPlaces[k]) == 0) position = k + 1;
        if (position != g->legendPosition) {
            g->legendPosition = position;
            changed = true;
        }
    }
    if (g->legend) g->legend->horizontal = g->legendPosition == 1 || g->legendPosition == 2;
    if (changed) cd_Rebuild(d, 2);
    return 1;
}


}  // namespace

const CdClass cd_kGallery = {
    .file = "cgallery.vr",
    .confirm = "CHT_GG_CONFIRM",
    .made = gallery_made,
    .fill = nullptr,
    .apply = nullptr,
    .done = nullptr,
    .follow = nullptr,
    .fill_after_open = 0,
    .needs = 0,
    .applies_current = 0,
};

const CdClass cd_kLegend = {
    .file = "zclegend.vr",
    .confirm = "CHT_LG_CONFIRM",
    .made = legend_made,
    .fill = legend_fill,
    .apply = legend_apply,
    .done = nullptr,
    .follow = nullptr,
    .fill_after_open = 0,
    .needs = 0,
    .applies_current = 1,
};

// "Add a chart" is chosen whenever the gallery opens; "Change the chart"
// is offered only while a data chart is current (the opener says so).
void cd_GalleryOffer(int change) {
    if (ChartDialog* d = cd_Find(CD_GALLERY)) gallery_offer(d, change);
}

int cd_GalleryChoice(int* kind, int* sample) {
    ChartDialog* d = cd_Find(CD_GALLERY);
    if (!d) return -1;
    const char* at = cd_GroupSelected(d, "CHT_GG_CHART_TYPE");
    int k = -1;
    for (int i = 0; i < 10; i++)
        if (at && strcmp(at, kKindTags[i]) == 0) k = i;
    cd_GroupSelect(d, "CHT_GG_CHART_TYPE", nullptr);
    if (k < 0) return -1;
    *kind = k;
    *sample = cd_GetToggle(d, "CHT_GG_SAMPLE_DATA");
    return 0;
}
