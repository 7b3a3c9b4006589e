// ob_ps_kinds.cpp - PostScript output of the kinds with their own writer:
// image objects (the picture in its frame), text objects and bullet charts
// (the frame by the default output, then the text laid out for paper in a
// view made for the job and freed again).
//
// Invariants: each writer brackets its own lines in gsave/grestore, so
// the next object starts from the page's state; a bullet that does not fit
// the frame's remaining height is cut to what fits, later ones are left out.
// The page is y-down, as on screen (the page set-up maps it onto the paper
// with "1 -1 scale"); text views and pictures are y-up from their frame's
// bottom edge, so each writer turns the frame over ("[1 0 0 -1 0 h] concat",
// h the frame's height) before them, as the screen's drawing does.
#include <cstring>

#include "document/pres_model.h"
#include "drawing/dr_hooks.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "text/txt_layout.h"

namespace {

void put(PsJob* job, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void put(PsJob* job, const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0) ps_Write(&job->sink, buf);
}

void put_matrix(PsJob* job, const float m[6]) {
    put(job, "[%g %g %g %g %g %g] concat\n", double(m[0]), double(m[1]), double(m[2]), double(m[3]),
        double(m[4]), double(m[5]));
}

// Turns a frame of height h over: the y-up space of a text view or a
// picture, with its bottom edge at h, onto the page's y-down space.
void put_turn(PsJob* job, float h) { put(job, "[1 0 0 -1 0 %g] concat\n", double(h)); }

// A view laid out for paper over a text.
TextView* paper_view(TextRecord* text, float w, float h, uint32_t flags) {
    TextView* v = txt_ViewNew(text, 0, 0, w, h);
    if (!v) return nullptr;
    v->flags |= TV_PRINTING | flags;
    txt_ViewRelayout(v, 0);
    return v;
}

}  // namespace

int ob_image_WritePs(void* j, DrawObject* o) {
    auto* job = static_cast<PsJob*>(j);
    auto* d = static_cast<ImageKindData*>(o->kind_data);
    float b[4];
    if (ob_ModelBounds(o, b) != 0) {
        ob_Report("No size for doc object");
        return -1;
    }
    if (!d || !d->picture) return 0;
    int w = 0, h = 0;
    float dpi = 0;
    const DrawingHostOps* host = dr_HostOps();
    if (!host->pmap_info || host->pmap_info(d->picture, &w, &h, nullptr, &dpi) != 0 || w <= 0 || h <= 0)
        return 0;
    float unit = dpi > 0 ? 72.0f / dpi : 1.0f;
    put(job, "gsave\n");
    put_matrix(job, o->matrix);
    // The picture, drawn upright at its own size from the frame's bottom
    // edge, is fitted to the frame turned over: its top row at the top.
    put(job, "%g %g translate\n", double(b[0]), double(b[1]));
    put_turn(job, b[3] - b[1]);
    put(job, "%g %g scale\n", double((b[2] - b[0]) / (w * unit)), double((b[3] - b[1]) / (h * unit)));
    int rc = ob_PsWriteEpsf(job, d->picture);
    put(job, "grestore\n");
    return rc == 0 || !ob_RasterOps()->write_epsf_hex ? 0 : -1;
}

int ob_doc_WritePs(void* j, DrawObject* o) {
    auto* job = static_cast<PsJob*>(j);
    if (ob_DefaultWritePs(job, o) != 0) return -1;
    float b[4];
    if (ob_ModelBounds(o, b) != 0) {
        ob_Report("No size for doc object");
        return -1;
    }
    auto* d = static_cast<DocKindData*>(o->kind_data);
    if (!d || !d->text) return 0;
    float w = b[2] - b[0], h = b[3] - b[1];
    put(job, "gsave\n");
    put_matrix(job, o->matrix);
    TextView* v = paper_view(d->text, w, h, (d->doc_flags & 0x4) ? TV_OBJECT_FLAG : 0);
    if (v) {
        v->valign = d->v_align;
        txt_ViewRelayout(v, 0);
        put(job, "%g %g translate\n", double(d->origin[0]), double(d->origin[1]));
        put_turn(job, h);
        // A text that could not be laid out fails the job like a short write.
        if (txt_ViewPostScript(&job->sink, v) != 0) job->failed = 1;
        txt_ViewFree(v);
    }
    put(job, "grestore\n");
    return job->failed ? -1 : 0;
}

int ob_bch_WritePs(void* j, DrawObject* o) {
    auto* job = static_cast<PsJob*>(j);
    if (ob_DefaultWritePs(job, o) != 0) return -1;
    float b[4];
    if (ob_ModelBounds(o, b) != 0) {
        ob_Report("No size for doc object");
        return -1;
    }
    auto* d = static_cast<BchKindData*>(o->kind_data);
    if (!d || !d->chart || d->chart->kind != 0 || !d->chart->content) return 0;
    auto* bullets = static_cast<Ll2List*>(d->chart->content);
    float W = b[2] - b[0], H = b[3] - b[1];
    bool vertical = false;
    if (bullets->head && bullets->head->data) {
        auto* first = static_cast<Bullet*>(bullets->head->data);
        vertical = first->text && first->text->vertical;
    }
    put(job, "gsave\n");
    put_matrix(job, o->matrix);
    put(job, "%g %g translate\n", double(d->origin[0]), double(d->origin[1]));
    put_turn(job, H);
    float remaining = vertical ? W : H;
    for (Ll2Node* n = bullets->head; n && remaining >= 0; n = n->next) {
        auto* bl = static_cast<Bullet*>(n->data);
        if (!bl || !bl->text) continue;
        TextView* v = paper_view(bl->text, vertical ? 0 : W, vertical ? H : 0, TV_GROW);
        if (!v) continue;
        float size = vertical ? v->frame_w : v->frame_h;
        remaining -= size;
        float pos = remaining;
        if (remaining < 0) {
            // The bullet that crosses the frame's edge keeps what fits.
            v->flags &= ~TV_GROW;
            pos = 0;
            if (-remaining < size) size += remaining;
        }
        // Bullets stack from the frame's top (its right edge when vertical).
        if (vertical) {
            v->frame_x = pos;
            v->frame_w = size;
        } else {
            v->frame_y = pos;
            v->frame_h = size;
        }
        // A text that could not be laid out fails the job like a short write.
        if (txt_ViewPostScript(&job->sink, v) != 0) job->failed = 1;
        txt_ViewFree(v);
    }
    put(job, "grestore\n");
    return job->failed ? -1 : 0;
}
