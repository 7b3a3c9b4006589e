// raster_init.cpp - start-up of the raster library: registers its hooks
// with the serialiser (pixel maps and kit images), the drawing model
// (picture copy, compare, free, size, coder) and the presentation model
// (kit images of thumbnails, rendering a scene's thumbnail), and renders
// thumbnails.
//
// Invariants: registration keeps every slot that other subsystems filled;
// a thumbnail is always painted completely (paper first, then whatever
// the registered scene painter draws over it).
#include "raster/raster.h"
#include "core/exit.h"
#include "core/qxdr_container.h"
#include "core/qxdr_kit.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/dr_hooks.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "kit/glx_image.h"
#include "kit/glx_draw.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <vector>

namespace {
int draw_scene_objects(Presentation* pres, Scene* scene, pmap* target);
RasterSceneHooks g_scene = {
    .draw_scene = draw_scene_objects,
};

// A picture that cannot be written says why, for the save's message.
int hook_write(pmap* p, FILE* f, int type) {
    int st = pmap_write_sun(f, p, type);
    if (st < 0)
        if (const char* why = pmap_DecodeError(p)) pres_SetLastError(why);
    return st;
}
pmap* hook_read(FILE* f) { return pmap_read_sun_held(f); }
void hook_destroy(pmap* p) { pmap_Free(p); }
int hook_to_kit(pmap* p, GlxImage* dst) { return pmap_IntoKitImage(p, dst); }

// A thumbnail's stored picture into its image; one that does not decode
// leaves a white page (colour 0 white, every pixel 0) and its reason.
int stored_into_image(pmap* stored, GlxImage* img, char* why, size_t size) {
    if (!stored || !img) return -1;
    if (pmap_Ready(stored) == 0 && pmap_IntoKitImage(stored, img) == 0) return 0;
    const char* e = pmap_DecodeError(stored);
    snprintf(why, size, "%s", e ? e : "the picture could not be put into the thumbnail");
    if (img->depth != 24) glx_ImageSetColorRGB(img, 0, 65535, 65535, 65535);
    std::vector<uint32_t> row(size_t(std::max(img->width, 0)), img->depth == 24 ? 0xFFFFFFu : 0u);
    for (int y = 0; y < img->height; y++) glx_ImageSetRow(img, y, row.data(), img->width);
    return -1;
}

pmap* dr_duplicate(const pmap* p) { return pmap_Duplicate(p); }
int dr_equal(const pmap* a, const pmap* b) { return pmap_Equal(a, b); }
int dr_info(const pmap* p, int* w, int* h, int* depth, float* dpi) {
    if (!p) return -1;
    if (w) *w = p->width;
    if (h) *h = p->height;
    if (depth) *depth = p->depth;
    if (dpi) *dpi = p->resolution;
    return 0;
}

GlxImage* img_create(int w, int h, int colours) {
    return colours > 0 ? glx_ImageCreateColors(w, h, colours) : glx_ImageCreate(w, h, 0);
}
void img_destroy(GlxImage* im) { glx_ImageDestroy(im); }

// The file-type probes of the open and save dialogs: the GIF reader's and
// the Sun raster reader's descriptions, else the sniffed format's name.
int picture_kind(FILE* f, char* text, size_t size) {
    if (!f || !text || size == 0) return 0;
    const char* info = nullptr;
    if (pmap_gif_info(f, &info) == 1 || pmap_SunInfo(f, &info) == 1) {
        snprintf(text, size, "%s", info);
        return 1;
    }
    char name[16];
    picture_sniff_format(f, name);
    if (!name[0]) return 0;
    snprintf(text, size, "image/%s", name);
    return 1;
}
void img_size(const GlxImage* im, int* w, int* h) {
    *w = im ? im->width : 0;
    *h = im ? im->height : 0;
}

// The kit image scenes are drawn on for their thumbnails, kept from scene
// to scene (the drawing thread's; a thumbnail's size is the same for every
// scene of a presentation), so no image is made, filled and freed a scene.
struct Canvas {
    GlxImage* img = nullptr;
    bool in_use = false;
};
Canvas g_canvas;

// A scene's objects over the thumbnail's paper: the page goes into a kit
// image, the drawing objects draw on it, and its rows come back.
int draw_scene_objects(Presentation* pres, Scene* scene, pmap* target) {
    GlxImage* img = nullptr;
    const bool kept = !g_canvas.in_use;   // a scene drawn while another draws gets its own
    if (kept && g_canvas.img && g_canvas.img->width == target->width && g_canvas.img->height == target->height) {
        img = g_canvas.img;
    } else if (!glx_Guard([&] { img = glx_ImageCreate(target->width, target->height, 24); }) || !img) {
        return -1;
    }
    if (kept && img != g_canvas.img) {
        glx_ImageDestroy(g_canvas.img);
        g_canvas.img = img;
    }
    if (kept) g_canvas.in_use = true;
    struct Release {
        bool kept;
        GlxImage* img;
        ~Release() {
            if (!kept) {
                glx_ImageDestroy(img);
                return;
            }
            // The kept image's port is not left current (a window's paint
            // saves the current port and sets it back after): as when the
            // image was destroyed after each scene.
            g_canvas.in_use = false;
            if (GlxPort* port = glx_PortCurrent(); port && port == glx_PortOnImage(img)) glx_PortSetCurrent(nullptr);
        }
    } release{kept, img};
    int rc = pmap_IntoKitImage(target, img);
    if (rc == 0) rc = ob_DrawSceneImage(pres, scene, img);
    if (rc != 0) return -1;
    if (pmap_FromKitImageInto(img, target) == 0) return 0;
    pmap* back = pmap_FromKitImage(img);
    if (!back) return -1;
    target->ops->rop_copy(target, 0, 0, target->width, target->height, pmap_Op(PMAP_OP_COPY), back, 0, 0);
    pmap_Free(back);
    return 0;
}

void render_thumbnails(Presentation* pres, Scene* const* scenes, int count) {
    raster_RenderThumbnails(pres, scenes, count, -1);
}

void shut_down(void*) {
    glx_ImageDestroy(g_canvas.img);
    g_canvas.img = nullptr;
    pmap_NearestFlush();
    if (pmap_PatchCacheOn()) pmap_PatchCacheDestroy();
}
}  // namespace

void raster_SetSceneHooks(const RasterSceneHooks* hooks) {
    g_scene = hooks ? *hooks : RasterSceneHooks{.draw_scene = draw_scene_objects};
}

namespace {
// A scene's thumbnail page at 24 bits: the paper, the scene, the frame;
// null when memory runs out.
pmap* thumbnail_page(Presentation* pres, Scene* scene) {
    GlxImage* img = scene->thumbnail;
    pmap* page = pmap_create(img->width, img->height, 24, nullptr);
    if (!page) return nullptr;
    // The paper: white, framed by a grey line.
    page->ops->rop_copy(page, 0, 0, page->width, page->height, pmap_Op(12, 0xFFFFFF), nullptr, 0, 0);
    if (g_scene.draw_scene) g_scene.draw_scene(pres, scene, page);
    PmapPointGroup frame_group;
    const PmapPoint frame[5] = {{0, 0}, {page->width - 1, 0}, {page->width - 1, page->height - 1},
                                {0, page->height - 1}, {0, 0}};
    frame_group = {5, frame};
    PmapPointRuns runs{1, &frame_group};
    page->ops->region_polyline(page, 0, 0, &runs, 0, pmap_Op(12, 0x808080));
    return page;
}
}  // namespace

void raster_RenderThumbnail(Presentation* pres, Scene* scene) {
    if (!scene || !scene->thumbnail) return;
    pmap* page = thumbnail_page(pres, scene);
    if (!page) return;
    // Into the kit image in place, at its own depth (an 8-bit thumbnail
    // gets the median-cut colours of the page).
    pmap_IntoKitImage(page, scene->thumbnail);
    pmap_Free(page);
}

namespace {
// The pictures a scene's thumbnail shows, in drawing order: the
// backgrounds, the master's drawing, the scene's own (groups' members
// too), as ob_DrawSceneImage draws them.
void add_pictures(DrawObject* o, std::vector<const pmap*>* out, int depth) {
    if (!o || depth > 32) return;
    if (o->kind == OB_KIND_IMAGE) {
        if (auto* d = static_cast<ImageKindData*>(o->kind_data); d && d->picture) out->push_back(d->picture);
    } else if (o->kind == OB_KIND_GROUP) {
        auto* g = static_cast<GroupKindData*>(o->kind_data);
        for (Ll2Node* n = g && g->member_list ? g->member_list->head : nullptr; n; n = n->next)
            add_pictures(static_cast<DrawObject*>(n->data), out, depth + 1);
    }
}

void scene_pictures(const Presentation* pres, const Scene* scene, std::vector<const pmap*>* out) {
    const Scene* master = pres && pres->style && pres->style->sheet ? pres->style->sheet->scene_master : nullptr;
    if (master && master != scene) add_pictures(master->scene_object, out, 0);
    add_pictures(scene->scene_object, out, 0);
    Vrect* md = nullptr;
    if (scene->layer_flags & SCENE_LAYER_MASTER) {
        md = scene->master_drawing ? scene->master_drawing : master ? master->drawing : nullptr;
        if (md == scene->drawing) md = nullptr;
    }
    Vrect* own = (scene->layer_flags & SCENE_LAYER_OWN) ? scene->drawing : nullptr;
    for (Vrect* v : {md, own})
        for (Ll2Node* n = v && v->objects ? v->objects->head : nullptr; n; n = n->next)
            add_pictures(static_cast<DrawObject*>(n->data), out, 0);
}

// Decoded pictures waiting for their thumbnails, and pages being reduced:
// a few tens of MB at most.
constexpr size_t kAheadBudget = size_t(32) << 20;

// Thumbnails whose pages are being reduced on the run's workers, in the
// order they were drawn, installed into their kit images on this thread
// in that order (so a scene listed twice ends as drawn last).
struct Reducing {
    struct One {
        GlxImage* img;
        pmap* page;
        PmapReduction* job;
    };
    std::deque<One> out;
    // The oldest installed: the workers' result, or, when they had none
    // (no memory, taken back before a worker started on it), the page
    // reduced here as without the pool, with the same result or error.
    void install_oldest() {
        One o = out.front();
        out.pop_front();
        pmap* reduced = pmap_ReduceAheadTake(o.job);
        if (!reduced || pmap_IntoKitImageReduced(reduced, o.img) != 0) pmap_IntoKitImage(o.page, o.img);
        pmap_Free(reduced);
        pmap_Free(o.page);
    }
    // Whatever ends the drawing, the thumbnails drawn so far are
    // installed, as they are without the pool.
    ~Reducing() {
        try {
            while (!out.empty()) install_oldest();
        } catch (...) {
            while (!out.empty()) {
                pmap_Free(pmap_ReduceAheadTake(out.front().job));
                pmap_Free(out.front().page);
                out.pop_front();
            }
        }
    }
};

// One scene's thumbnail in a run: its page drawn here, its reduction
// handed to the workers when they can take it (the oldest installed first
// when `most` are out or the budget is full).
void render_in_run(Presentation* pres, Scene* scene, PmapDecodeAhead* run, Reducing* reducing, size_t most) {
    if (!scene || !scene->thumbnail) return;
    pmap* page = thumbnail_page(pres, scene);
    if (!page) return;
    GlxImage* img = scene->thumbnail;
    if (!pmap_IntoKitImageWantsReduction(page, img)) {
        pmap_IntoKitImage(page, img);
        pmap_Free(page);
        return;
    }
    while (reducing->out.size() >= most) reducing->install_oldest();
    PmapReduction* job = nullptr;
    for (;;) {
        job = pmap_ReduceAheadStart(run, page);
        if (job || reducing->out.empty()) break;
        reducing->install_oldest();
    }
    if (job) {
        try {
            reducing->out.push_back(Reducing::One{img, page, job});
        } catch (const std::bad_alloc&) {
            pmap_Free(pmap_ReduceAheadTake(job));
            job = nullptr;
        }
    }
    if (!job) {
        pmap_IntoKitImage(page, img);
        pmap_Free(page);
        return;
    }
    // The reduction here would have left no nearest-colour cells behind.
    pmap_NearestFlush();
}
}  // namespace

int raster_RenderThumbnails(Presentation* pres, Scene* const* scenes, int count, int workers) {
    if (!scenes || count <= 0) return 0;
    if (workers < 0) workers = pmap_DecodeAheadSuggestedWorkers();
    workers = std::min(workers, count);   // a worker a thumbnail at most
    PmapDecodeAhead* run = nullptr;
    if (workers > 0) {
        std::vector<const pmap*> pictures;
        try {
            for (int i = 0; i < count; i++)
                if (scenes[i] && scenes[i]->thumbnail) scene_pictures(pres, scenes[i], &pictures);
        } catch (const std::bad_alloc&) {
            pictures.clear();   // drawn without decoding ahead
        }
        run = pmap_ThumbnailRunStart(pictures.data(), int(pictures.size()), workers, kAheadBudget);
    }
    // Ended however the drawing ends (a raise from the kit included): the
    // thumbnails drawn so far installed, the workers joined, the pictures
    // out of the run.
    std::unique_ptr<PmapDecodeAhead, void (*)(PmapDecodeAhead*)> ending(run, pmap_DecodeAheadEnd);
    const int used = pmap_DecodeAheadWorkers(run);
    if (!run) {
        for (int i = 0; i < count; i++) raster_RenderThumbnail(pres, scenes[i]);
        return used;
    }
    Reducing reducing;
    const size_t most = size_t(2 * used + 2);
    for (int i = 0; i < count; i++) render_in_run(pres, scenes[i], run, &reducing, most);
    return used;
}

void raster_Init() {
    static const QxdrRasterHooks raster = {
        .write = hook_write,
        .read = hook_read,
        .destroy = hook_destroy,
        .from_kit_image = pmap_FromKitImage,
        .to_kit_image = hook_to_kit,
    };
    qxdr_set_raster_hooks(&raster);

    DrawingHostOps ops = *dr_HostOps();
    ops.pmap_duplicate = dr_duplicate;
    ops.pmap_destroy = hook_destroy;
    ops.pmap_equal = dr_equal;
    ops.pmap_info = dr_info;
    ops.qxdr_pmap = qxdr_pmap;
    dr_SetHostOps(&ops);

    // Pictures in the PostScript of drawing objects.
    static const ObRasterOps ps_rasters = {
        .write_epsf_hex = pmap_WriteEpsfHex,
        .write_hex_rows = pmap_DumpRowsHex,
        .transform = pmap_transform,
        .convert_depth = pmap_convert_depth,
        .picture_error = pmap_DecodeError,
        .option_text = pmap_format_options,
        .dither_text = pmap_dither_name,
    };
    ob_SetRasterOps(&ps_rasters);

    static const PresImageHooks images = {
        .image_create = img_create,
        .image_destroy = img_destroy,
        .image_size = img_size,
        .image_qxdr = qxdr_kit_image,
        .thumbnail_render = raster_RenderThumbnail,
        .thumbnails_render = render_thumbnails,
        .picture_kind = picture_kind,
        .stored_into_image = stored_into_image,
    };
    pres_SetImageHooks(&images);

    static bool registered = false;
    if (!registered) {
        exit_register(shut_down, nullptr);
        registered = true;
    }
}
