// ve_fill_image.cpp - the image section "FILL_IMAGE_CONTAINER": an image
// fill of the edit target, its placement and the quality of scaling and
// colour conversion, with a sample of the image and its size and colours.
#include <algorithm>
#include <cstdio>

#include "core/evt.h"
#include "core/exit.h"
#include "document/pres_model.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "editor/ve_color.h"
#include "editor/ve_pages.h"
#include "kit/glx_image.h"
#include "raster/pmap.h"
#include "raster/raster.h"

namespace {

// Edits an image fill: a picture, its placement and a rendering quality, all held in g_fi. A
// picture arrives from a file event, from the target or from a broadcast, and attr_ImageSet keeps
// a private copy of it and builds the reduced sample. A click on the sample or a change in either
// list runs attr_ImageApply, which lends the copy to the target and broadcasts the fill. load and
// show_record go the opposite way, with the updating count holding off an apply while they set the
// lists. attr_ImagePageInit must come first; shutdown releases the picture.
struct Quality {
    uint32_t conversion, scale;
};
// Indexed by the position in the render list. load maps the conversion values 4 and 6 back to
// positions 1 and 2, so a change here needs one there.
const Quality kQuality[3] = {{1, 0x111}, {4, 0x225}, {6, 0x226}};   // fast, good, best

struct ImageSection {
    AttrTarget target{};
    GlxDialogItem* section = nullptr;
    GlxDialogItem* sample = nullptr;
    GlxDialogItem* nosample = nullptr;
    GlxDialogItem* details = nullptr;
    GlxDialogItem* placement = nullptr;
    GlxDialogItem* render = nullptr;
    pmap* image = nullptr;               // owned
    // The qualities attr_ImageDefaults hands out; attr_ImageApply replaces them when there is no
    // picture or no target to apply to.
    uint32_t conversion = 1, scale = 0x225;
    // Above zero while the program sets the lists itself; attr_ImageApply then does nothing.
    int updating = 0;
    EventHandler handlers[7] = {};
};
ImageSection g_fi;

void quality_of_choice(uint32_t* conv, uint32_t* scale) {
    int i = g_fi.render ? glx_ListGetSelection(g_fi.render) : 0;
    // A missing list or no selection counts as the first row, so the index stays inside kQuality.
    if (i < 0 || i > 2) i = 0;
    *conv = kQuality[i].conversion;
    *scale = kQuality[i].scale;
}

void show_record(const ImageFill* f) {
    if (!f) return;
    g_fi.updating++;
    // A mode outside the list's five positions leaves the placement as it was.
    if (g_fi.placement && f->mode >= 0 && f->mode <= 4) glx_ListSetSelection(g_fi.placement, f->mode);
    attr_ImageSet(f->raster);
    attr_NotebookShowPage(g_fi.section);
    g_fi.updating--;
}

void load() {
    if ((g_fi.target.chart && !g_fi.target.chart->object) || (g_fi.target.scene && !g_fi.target.scene->scene_object))
        return;
    Paint fill{};
    int32_t conv = 0, scale = 0;
    AttrItem list[4] = {};
    list[0].id = AT_FILL_PAINT;
    list[0].v.out = &fill;
    list[1].id = AT_CONV_QUALITY;
    list[1].v.out = &conv;
    list[2].id = AT_SCALE_QUALITY;
    list[2].v.out = &scale;
    // A failed read becomes -1 and is treated like a fill of another kind: the sample loses its
    // selection.
    int kind = attr_TargetGet(&g_fi.target, list) == 0 ? fill.kind : -1;
    if (kind == PAINT_IMAGE) {
        show_record(fill.u.image);
        // show_record has already lowered its own count, so it is raised again for the render
        // list.
        g_fi.updating++;
        if (g_fi.render) glx_ListSetSelection(g_fi.render, conv == 4 ? 1 : conv == 6 ? 2 : 0);
        g_fi.updating--;
        // attr_ImageSet clears the sample's selection when the picture is new. Selecting it
        // afterwards marks the picture as the one the target has.
        if (g_fi.sample) attr_PaletteSelectIndex(g_fi.sample, 0);
    } else if (g_fi.sample) {
        glx_PaletteClearSelection(g_fi.sample);
    }
}

int on_event(EventRecord* e) {
    switch (e->category) {
    case PRES_EVT_CATEGORY:
        if (attr_TargetFromEvent(&g_fi.target, e)) load();
        break;
    case 17:
        attr_TargetFromEvent(&g_fi.target, e);
        load();
        break;
    case 18:
        // The picture chosen for the section's file button is the
        // section's alone: the broadcast ends here.  Pictures opened for
        // other commands go on to their listeners.
        if (e->subject == glx_InternTag("FI_FIND_FILE")) {
            // The chosen picture is only shown. It reaches the target when the user selects the
            // sample or changes a list.
            attr_ImageSet(static_cast<const pmap*>(e->context));
            return 0;
        }
        break;
    case 35:
        // Code 94 carries an applied image fill; other codes in this category mean a different
        // fill, so the sample is deselected.
        if (e->code == 94) show_record(static_cast<const ImageFill*>(e->context));
        else if (g_fi.sample) glx_PaletteClearSelection(g_fi.sample);
        break;
    default: break;
    }
    return 1;
}

void apply_notify(GlxDialogItem*, GlxInputEvent*) { attr_ImageApply(); }
void nothing(GlxTag, GlxDialogItem*, void*) {}

void shutdown(void*) {
    // Events stop before the picture is freed, so no handler can use it afterwards.
    evt_unregister(g_fi.handlers, 7);
    attr_TargetUnwatch(&g_fi.target);
    pmap_Free(g_fi.image);
    g_fi.image = nullptr;
}

}  // namespace

// Builds the caption with size and number of colours. The caller frees the result with
// glx_StringFree, as attr_ImageSet does.
GlxChar* attr_ImageDetails(int width, int height, int depth) {
    // 2 to the power of the depth, in 64 bits: a 32-bit picture has 4294967296.
    unsigned long long colours = depth >= 0 && depth < 64 ? 1ULL << depth : 0;
    // Depth 8 gives 256 colours and still takes the first text; depth 16 gives 65536 and takes the
    // second.
    const char* key = depth <= 8 ? "FILL_IMAGE_DETAILS_LOCOLOR" : "FILL_IMAGE_DETAILS_HICOLOR";
    const GlxChar* format = attr_NotebookString(key);
    if (format) return glx_StringFormat(format, width, height, colours);
    return glx_StringFormatNative("%d x %d, %llu", width, height, colours);
}

// Replaces the section's picture by a copy of p and refreshes sample and caption; p stays the
// caller's.
void attr_ImageSet(const pmap* p) {
    // An equal picture changes nothing, so the selection survives when attr_ImageApply's own
    // broadcast brings the same picture back.
    if (!p || (g_fi.image && pmap_Equal(p, g_fi.image))) return;
    // Copied before the old picture is freed, so a failed copy leaves the section as it was.
    pmap* copy = pmap_Duplicate(p);
    if (!copy) return;
    pmap_Free(g_fi.image);
    g_fi.image = copy;
    // The kit shows depths 1, 4, 8 and 24: a deeper picture converts first;
    // a picture larger than the sample's cell is scaled to fit it.
    pmap* shown = nullptr;
    if (copy->depth == 32 || copy->depth == 16) shown = pmap_convert_depth(copy, 24, 0);
    // base is the picture the sample is made from; it is either the converted one or the section's
    // own copy and is not owned separately.
    const pmap* base = shown ? shown : copy;
    if (g_fi.sample && base->width > 0 && base->height > 0) {
        float cw = float(g_fi.sample->rect.w - 4), ch = float(g_fi.sample->rect.h - 4);
        // The smaller ratio keeps the proportions: a 400 by 200 picture in a 104 by 104 cell gets
        // min(100/400, 100/200) = 0.25 and is shown as 100 by 50.
        float s = std::min(cw / float(base->width), ch / float(base->height));
        // Small pictures are not enlarged, and a cell of 4 pixels or less gives no usable factor.
        if (s > 0 && s < 1) {
            if (pmap* scaled = pmap_transform(base, s, 0, 0, s, 0x111)) {
                // base may point to the converted picture, so that one can be freed only after the
                // scaling. If scaling fails, the unscaled picture is shown.
                if (shown) pmap_Free(shown);
                shown = scaled;
            }
        }
    }
    GlxImage* img = pmap_ToKitImage(shown ? shown : copy);
    if (shown) pmap_Free(shown);
    if (g_fi.sample) {
        // The palette item takes the image over; without a sample control it has to be destroyed
        // here instead.
        if (img) glx_PaletteItemSetImage(g_fi.sample, 0, 0, img);
        // The new picture is not applied yet, so the sample must not look selected.
        glx_PaletteClearSelection(g_fi.sample);
        glx_ItemShow(g_fi.sample);
    } else if (img) {
        glx_ImageDestroy(img);
    }
    if (g_fi.nosample) glx_ItemHide(g_fi.nosample);
    if (g_fi.details) {
        // Describes the full picture, not the reduced one in the sample.
        GlxChar* d = attr_ImageDetails(copy->width, copy->height, copy->depth);
        glx_ItemSetTitle(g_fi.details, d);
        glx_StringFree(d);
    }
}

// Lent to the caller: the pointer is good until attr_ImageSet takes another picture or shutdown
// runs.
const pmap* attr_ImageCurrent() { return g_fi.image; }
void attr_ImageDefaults(uint32_t* conv, uint32_t* scale) {
    *conv = g_fi.conversion;
    *scale = g_fi.scale;
}

void attr_ImagePageInit(GlxDialogItem*) {
    attr_NotebookSetShown(attr_Find("FILL_CONTAINER"), attr_NotebookPageShown);
    g_fi.section = attr_Find("FILL_IMAGE_CONTAINER");
    attr_NotebookSetShown(g_fi.section, attr_NotebookPageShown);
    g_fi.sample = attr_Find("FI_SAMPLE");
    g_fi.nosample = attr_Find("FI_NOSAMPLE_BOX");
    g_fi.details = attr_Find("FI_DETAILS");
    g_fi.placement = attr_Find("FI_FILL_OPTIONS");
    g_fi.render = attr_Find("FI_RENDER_OPTIONS");
    // The starting choices are set under the count, and before the notifies are attached, so they
    // cannot start an apply.
    g_fi.updating++;
    if (g_fi.placement) glx_ListSetSelection(g_fi.placement, 4);
    if (g_fi.render) glx_ListSetSelection(g_fi.render, 0);
    g_fi.updating--;
    for (GlxDialogItem* it : {g_fi.sample, g_fi.placement, g_fi.render})
        if (it) glx_ItemSetNotify(it, apply_notify);
    const int codes[4] = {60, 61, 82, 83};
    for (int i = 0; i < 4; i++) {
        g_fi.handlers[i] = EventHandler{};
        g_fi.handlers[i].category = PRES_EVT_CATEGORY;
        g_fi.handlers[i].code = codes[i];
    }
    // The last three handlers name just a category, while the first four also name a code.
    for (int i = 4; i < 7; i++) g_fi.handlers[i] = EventHandler{};
    g_fi.handlers[4].category = 17;
    g_fi.handlers[5].category = 18;
    g_fi.handlers[6].category = 35;
    evt_register(g_fi.handlers, 7, on_event);
    attr_TargetWatch(&g_fi.target);
    attr_RegisterCommand("FI_SAMPLE", nothing);
    attr_RegisterCommand("FI_EDIT_IMAGE", nothing);
    // The kit has no image editor: the section offers none ("Edit
    // image..." stays hidden) and pictures come from files.
    if (GlxDialogItem* edit = attr_Find("FI_EDIT_IMAGE")) {
        glx_ItemHide(edit);
        glx_ItemDisable(edit);
    }
    exit_register(static_cast<ExitCallback>(shutdown), nullptr);
}

void attr_ImageApply() {
    if (g_fi.updating) return;
    int placement = g_fi.placement ? glx_ListGetSelection(g_fi.placement) : 4;
    // Position 4 is also the one attr_ImagePageInit selects, so a missing selection behaves like
    // the initial state.
    if (placement < 0 || placement > 4) placement = 4;
    uint32_t conv, scale;
    quality_of_choice(&conv, &scale);
    // Without a picture or a target the choice is not lost: its qualities become the section's
    // defaults.
    if (!g_fi.image || attr_TargetEmpty(&g_fi.target)) {
        g_fi.conversion = conv;
        g_fi.scale = scale;
        return;
    }
    ImageFill f{};
    f.mode = placement;
    f.raster = g_fi.image;   // lent: the attribute operations copy it
    attr_Busy(1);
    AttrItem list[4] = {};
    list[0].id = AT_IMAGE_FILL;
    list[0].v.p = &f;
    list[1].id = AT_CONV_QUALITY;
    list[1].v.i = conv;
    list[2].id = AT_SCALE_QUALITY;
    list[2].v.i = scale;
    int st = 0;
    // A background takes the picture through its own call; the list is then set on the target as
    // well, which brings in the two qualities.
    if (g_fi.target.scene) {
        st = attr_SetBackgroundFill(pres_Current(), 2, &f);
        if (st == 0) attr_TargetSet(&g_fi.target, list, 0, 0);
    } else {
        st = attr_TargetSet(&g_fi.target, list, 0, 1);
    }
    if (st == 0 && !g_fi.target.scene) {
        EventRecord e{};
        e.category = 35;
        e.code = 94;
        // f is a local record that borrows the section's picture, so listeners may use it during
        // the broadcast but must copy what they keep.
        e.context = &f;
        evt_broadcast(&e);
    }
    attr_Busy(0);
}
