// ob_display_kinds.cpp - display of the kinds that show more than a
// shape: image objects (the picture turned once into a kit image under
// the object's matrix, made again only when an image quality changes),
// text objects (one text view over the object's text) and bullet charts
// (one view per bullet, stacked from the frame's top).  Each kind keeps
// its part in the display record's extension and ends in the default
// display.
//
// Invariants: an extension lives from the first display to undisplay; its
// views point their transform at the extension's view matrix, which the
// drawing step refreshes before it draws them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/rlist.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/dr_hooks.h"
#include "kit/glx_event.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "kit/glx.h"
#include "kit/glx_dialog.h"
#include "kit/glx_image.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"
#include "core/undo.h"

namespace {

// ---- images ----
struct ImageDisplay {
    int32_t scale_q;            // attribute 27 the image was made for; -1 none
    int32_t conv_q;             // attribute 28 likewise
    GlxImage* image;            // the picture under the object's matrix
    float made_for[4];          // the matrix's linear part the image was made for
};

ImageDisplay* image_ext(DrawObject* o) {
    ShapeInfo* si = ob_ShapeInfo(o);
    return si ? static_cast<ImageDisplay*>(si->extension) : nullptr;
}

// ---- texts ----
struct DocDisplay {
    uint32_t flags;             // 0x1 editing in place
    TextView* view;             // owned
    GlxMatrix view_matrix;
    float edit_matrix[6];       // the object's matrix when editing began
};

// Luminance of 8-bit components.
float luminance(const ColorValue* c) {
    uint8_t r = 0, g = 0, b = 0;
    if (c) clr_ToRGB(c, &r, &g, &b);
    return 0.298f * r + 0.584f * g + 0.114f * b;
}

DocDisplay* doc_ext(DrawObject* o) {
    ShapeInfo* si = ob_ShapeInfo(o);
    return si ? static_cast<DocDisplay*>(si->extension) : nullptr;
}

// ---- bullet charts ----
struct BchDisplay {
    uint32_t flags;             // 0x1 editing in place, 0x2 geometry saved
    Ll2List* views;             // of TextView*, one per bullet, owned
    GlxMatrix view_matrix;
    float geometry_matrix[6];
    PathRecord* geometry_frame;
    ColorValue background;      // while editing
    int32_t temp_fill, temp_line;
    float edit_matrix[6];
    int16_t clip[4];            // the window item's rectangle while attached (flag 0x4)
};

BchDisplay* bch_ext(DrawObject* o) {
    ShapeInfo* si = ob_ShapeInfo(o);
    return si ? static_cast<BchDisplay*>(si->extension) : nullptr;
}

// A bullet chart's frame rectangle: the saved geometry's while it is kept
// (flag 0x2), else the object's own bounds; -1 without either.
int bch_frame_bounds(DrawObject* o, const BchDisplay* x, float b[4]) {
    if (x->flags & 0x2 && x->geometry_frame) {
        path_BBox(x->geometry_frame, b);
        return 0;
    }
    return ob_ModelBounds(o, b) != 0 ? -1 : 0;
}

int free_view(void* v, void*) {
    txt_ViewFree(static_cast<TextView*>(v));
    return 0;
}

int draw_views(DrawObject* o, const float* matrix, const float origin[2], float h, GlxMatrix* vm,
               Ll2List* views, TextView* one) {
    PathRecord* dp = ob_DevicePath(o);
    float b[4];
    if (dev_GSave() != 0) return -1;
    int rc = 0;
    if (dp && path_BBox(dp, b) == 0) {
        PathRecord* r = path_NewRect(b);
        if (r) {
            rc = dev_ClipPath(r);
            path_Free(r);
        }
    }
    if (rc == 0) rc = dev_ConcatMatrix(matrix);
    if (rc == 0) rc = dev_Translate(origin[0], origin[1]);
    // Text runs downwards from the frame's top: the views draw y-up from the
    // frame's bottom edge h, so the page's y-down space is turned over here.
    const float turn[6] = {1, 0, 0, -1, 0, h};
    if (rc == 0) rc = dev_ConcatMatrix(turn);
    float m[6];
    if (rc == 0) rc = dev_GetMatrix(m);
    if (rc == 0) {
        *vm = GlxMatrix{m[0], m[1], m[2], m[3], m[4], m[5]};
        if (one) txt_ViewDraw(one, nullptr);
        for (Ll2Node* n = views ? views->head : nullptr; n; n = n->next)
            txt_ViewDraw(static_cast<TextView*>(n->data), nullptr);
    }
    dev_GRestore();
    return rc;
}

int g_text_draw_flag = 0;

// The objects whose display holds text-object views (text objects and
// bullet charts), so that a view's change finds the object to repaint.
struct TextShown {
    DrawObject* object;
    bool bullets;               // a bullet chart's views, else a text object's view
};
std::vector<TextShown>& text_shown() {
    static std::vector<TextShown> shown;
    return shown;
}
void text_shown_add(DrawObject* o, bool bullets) {
    auto& v = text_shown();
    for (const TextShown& e : v)
        if (e.object == o) return;
    v.push_back(TextShown{o, bullets});
}
void text_shown_remove(DrawObject* o) {
    auto& v = text_shown();
    v.erase(std::remove_if(v.begin(), v.end(), [o](const TextShown& e) { return e.object == o; }), v.end());
}

// The object's display record with its extension of `size` zeroed bytes,
// made on first use; null (with the kind's complaint when the record
// itself cannot be had) when either is missing.
ShapeInfo* display_with_extension(DrawObject* o, size_t size, const char* complaint) {
    ShapeInfo* si = ob_ShapeInfoMake(o);
    if (!si) {
        ob_Report(complaint);
        return nullptr;
    }
    if (!si->extension) si->extension = glx_MemTryAllocZeroed(size);
    return si->extension ? si : nullptr;
}


}  // namespace

int ob_SetTextDrawFlag(int on) {
    int old = g_text_draw_flag;
    g_text_draw_flag = on;
    return old;
}

// ---- image objects -------------------------------------------------------------------

int ob_image_BuildDisplayImage(DrawObject* o) {
    ImageDisplay* x = image_ext(o);
    if (!x) return -1;
    auto* d = static_cast<ImageKindData*>(o->kind_data);
    if (!d || !d->picture) {
        ob_Report("Empty image object");
        return 0;
    }
    float res[6];
    if (ob_image_Resolution(o, res) != 0) return -1;
    float m[6];
    ob_MatrixAfter(m, o->matrix, res);
    int32_t scale_q = 0x111, conv_q = 1;
    if (ob_GetAttr(o, AT_SCALE_QUALITY, &scale_q, AT_CONV_QUALITY, &conv_q, 0) != 0) return -1;
    const ObRasterOps* r = ob_RasterOps();
    pmap* t = d->picture;
    // Raster rows run downwards: the matrix is taken into that space.
    if (r->transform) t = r->transform(d->picture, m[0], -m[1], -m[2], m[3], uint32_t(scale_q));
    if (!t) return -1;
    if (x->image) dev_DestroyImage(&x->image);
    int rc = dev_PmapToImage(t, &x->image, d->bitmap ? 1 : 24, 0, conv_q);
    if (t != d->picture && dr_HostOps()->pmap_destroy) dr_HostOps()->pmap_destroy(t);
    return rc;
}

int ob_image_Display(DrawObject* o, void*) {
    ShapeInfo* si = ob_ShapeInfoMake(o);
    if (!si) return -1;
    if (!si->extension) {
        auto* x = static_cast<ImageDisplay*>(glx_MemTryAllocZeroed(sizeof(ImageDisplay)));
        if (!x) return -1;
        x->scale_q = x->conv_q = -1;
        si->extension = x;
    }
    auto* x = static_cast<ImageDisplay*>(si->extension);
    int32_t scale_q = 0, conv_q = 0;
    if (ob_GetAttr(o, AT_SCALE_QUALITY, &scale_q, AT_CONV_QUALITY, &conv_q, 0) != 0) return -1;
    // A move keeps the image; a scale, turn or shear makes it again.
    const bool reshaped = std::memcmp(x->made_for, o->matrix, sizeof x->made_for) != 0;
    if (scale_q != x->scale_q || conv_q != x->conv_q || !x->image || reshaped) {
        if (ob_image_BuildDisplayImage(o) == 0) {
            x->scale_q = scale_q;
            x->conv_q = conv_q;
            std::memcpy(x->made_for, o->matrix, sizeof x->made_for);
        } else {
            ob_Report("Error creating display image!");
        }
    }
    si->flags |= SI_TEXT;
    return ob_DefaultDisplay(o);
}

int ob_image_Undisplay(DrawObject* o) {
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si) return 0;
    if (auto* x = static_cast<ImageDisplay*>(si->extension)) {
        dev_DestroyImage(&x->image);
        glx_MemFree(x);
        si->extension = nullptr;
    }
    return ob_DefaultUndisplay(o);
}

int ob_image_DrawFill(DrawObject* o) {
    ImageDisplay* x = image_ext(o);
    if (!x || !x->image) {
        ob_Report("NO image to display!");
        return -1;
    }
    PathRecord* p = ob_DevicePath(o);
    float b[4];
    if (!p || ob_Bounds(o, b) != 0) return -1;
    // Kit images run upwards from their bottom row: the picture's top row
    // goes to the bounds' top edge as the device shows it, whichever way the
    // view turns the page (under the editor's and thumbnails' y-down views
    // the image is turned over from the bounds' top, b[1]).
    double vx = 0, vy = 0;
    if (dev_VectorToDevice(0, 1, &vx, &vy) != 0) return -1;
    const bool down = vy < 0;
    const float at[6] = {1, 0, 0, down ? -1.0f : 1.0f, b[0], down ? b[1] + float(x->image->height) : b[1]};
    if (dev_GSave() != 0) return -1;
    int rc = dev_ClipPath(p);
    if (rc == 0) rc = dev_DrawImage(at, x->image);
    dev_GRestore();
    return rc;
}

// ---- text objects ---------------------------------------------------------------------

int ob_doc_Display(DrawObject* o, void*) {
    ShapeInfo* si = display_with_extension(o, sizeof(DocDisplay), "Problems setting up doc for display");
    if (!si) return -1;
    auto* x = static_cast<DocDisplay*>(si->extension);
    auto* d = static_cast<DocKindData*>(o->kind_data);
    float b[4];
    if (!d || ob_ModelBounds(o, b) != 0) {
        ob_Report("No size for doc object");
        return -1;
    }
    if (!x->view && d->text) {
        x->view = txt_ViewNew(d->text, 0, 0, b[2] - b[0], b[3] - b[1]);
        if (!x->view) return -1;
        x->view->transform = &x->view_matrix;
        x->view->flags |= TV_OBJECT;
        if (d->doc_flags & 0x4) x->view->flags |= TV_OBJECT_FLAG;
        x->view->valign = d->v_align;
        txt_ViewRelayout(x->view, 1);
    } else if (x->view && (std::fabs(x->view->frame_w - (b[2] - b[0])) > 0.001f ||
                           std::fabs(x->view->frame_h - (b[3] - b[1])) > 0.001f)) {
        txt_ViewMove(x->view, 0, 0, b[2] - b[0], b[3] - b[1], 0, 0, 1);
    }
    si->flags |= SI_TEXT;
    if (x->view) text_shown_add(o, false);
    return ob_DefaultDisplay(o);
}

int ob_doc_Undisplay(DrawObject* o) {
    text_shown_remove(o);
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si) return -1;
    if (auto* x = static_cast<DocDisplay*>(si->extension)) {
        txt_ViewFree(x->view);
        glx_MemFree(x);
        si->extension = nullptr;
    }
    return ob_DefaultUndisplay(o);
}

int ob_doc_DrawFill(DrawObject* o) {
    if (!ob_ShapeInfo(o)) return -1;
    if (ob_DefaultDrawFill(o) < 0) return -1;
    DocDisplay* x = doc_ext(o);
    auto* d = static_cast<DocKindData*>(o->kind_data);
    if (!x || !x->view || !d) return 0;
    if (g_text_draw_flag) x->view->flags |= TV_PRINTING;
    else x->view->flags &= ~TV_PRINTING;
    return draw_views(o, o->matrix, d->origin, x->view->frame_y + x->view->frame_h, &x->view_matrix, nullptr, x->view);
}

TextView* ob_doc_View(DrawObject* o) {
    DocDisplay* x = o ? doc_ext(o) : nullptr;
    return x ? x->view : nullptr;
}

int ob_doc_ShowText(DrawObject* o, int show) {
    if (!ob_ShapeInfo(o)) return -1;
    DocDisplay* x = doc_ext(o);
    if (!x || !x->view) return 0;
    if (show) x->view->flags &= ~TV_HIDDEN;
    else x->view->flags |= TV_HIDDEN;
    return 0;
}

// ---- bullet charts ----------------------------------------------------------------------

int ob_bch_SyncViews(DrawObject* o) {
    BchDisplay* x = bch_ext(o);
    auto* d = static_cast<BchKindData*>(o->kind_data);
    if (!x || !d) return -1;
    float b[4];
    if (bch_frame_bounds(o, x, b) != 0) {
        ob_Report("No size for bulchart object");
        return -1;
    }
    float W = b[2] - b[0], H = b[3] - b[1];
    Ll2List* bullets = d->chart && d->chart->kind == 0 ? static_cast<Ll2List*>(d->chart->content) : nullptr;
    bool vertical = false;
    if (bullets && bullets->head && bullets->head->data) {
        auto* first = static_cast<Bullet*>(bullets->head->data);
        vertical = first->text && first->text->vertical;
    }
    Ll2Node* cursor = x->views->head;
    void* window_item = cursor ? static_cast<TextView*>(cursor->data)->window_item : nullptr;
    for (Ll2Node* n = bullets ? bullets->head : nullptr; n; n = n->next) {
        auto* bl = static_cast<Bullet*>(n->data);
        if (!bl || !bl->text) continue;
        auto matches = [&](Ll2Node* v) {
            auto* tv = static_cast<TextView*>(v->data);
            return tv->text == bl->text && (tv->horizontal != 0) == !vertical;
        };
        Ll2Node* found = nullptr;
        for (Ll2Node* v = cursor; v; v = v->next)
            if (matches(v)) {
                found = v;
                break;
            }
        if (found) {
            while (cursor != found) {
                Ll2Node* next = cursor->next;
                ll2_remove(x->views, cursor, free_view, nullptr);
                cursor = next;
            }
            auto* tv = static_cast<TextView*>(found->data);
            if (!vertical && std::fabs(tv->frame_w - W) > 0.001f) txt_ViewMove(tv, 0, 0, W, 0, 0, 0, 1);
            if (vertical && std::fabs(tv->frame_h - H) > 0.001f) txt_ViewMove(tv, 0, 0, 0, H, 0, 0, 1);
            cursor = found->next;
            continue;
        }
        while (cursor) {
            Ll2Node* next = cursor->next;
            ll2_remove(x->views, cursor, free_view, nullptr);
            cursor = next;
        }
        TextView* tv = txt_ViewNew(bl->text, 0, 0, vertical ? 0 : W, vertical ? H : 0);
        if (!tv) return -1;
        tv->transform = &x->view_matrix;
        tv->flags |= TV_GROW | TV_SHRINK;
        if (d->bch_mode & 0x4) tv->flags |= TV_OBJECT_FLAG;
        if (x->flags & 0x1) {
            tv->flags |= TV_MARKS | TV_TRANSFORM | TV_BACKGROUND;
            tv->background = x->background;
        } else {
            tv->flags |= TV_OBJECT;
        }
        if (x->flags & 0x4) {
            tv->flags |= TV_CLIP;
            std::memcpy(tv->clip, x->clip, sizeof tv->clip);
        }
        tv->window_item = window_item;
        tv->input = ob_bch_ViewKeyHook;
        txt_ViewRelayout(tv, 0);
        ll2_append(x->views, tv);
    }
    while (cursor) {
        Ll2Node* next = cursor->next;
        ll2_remove(x->views, cursor, free_view, nullptr);
        cursor = next;
    }
    // Stack from the top (the right edge when vertical).
    float remaining = vertical ? W : H;
    for (Ll2Node* n = x->views->head; n; n = n->next) {
        auto* tv = static_cast<TextView*>(n->data);
        if (remaining < 0) tv->flags |= TV_HIDDEN;
        else tv->flags &= ~TV_HIDDEN;
        remaining -= vertical ? tv->frame_w : tv->frame_h;
        tv->flags |= TV_GROW;
        if (vertical) tv->frame_x = remaining;
        else tv->frame_y = remaining;
    }
    return 0;
}

int ob_bch_Display(DrawObject* o, void*) {
    ShapeInfo* si = display_with_extension(o, sizeof(BchDisplay), "Problems setting up bc for display");
    if (!si) return -1;
    auto* x = static_cast<BchDisplay*>(si->extension);
    float b[4];
    if (ob_ModelBounds(o, b) != 0) {
        ob_Report("No size for bulchart object");
        return -1;
    }
    if (!x->views) {
        x->views = ll2_create();
        if (!x->views) return -1;
    } else if (x->flags & 0x2) {
        float inv[6], M[6];
        if (util_affine_invert(inv, x->geometry_matrix) != 0) return -1;
        ob_MatrixAfter(M, inv, o->matrix);
        PathRecord* moved = path_Transform(ob_ModelPath(o), M);
        if (!moved) return -1;
        path_Free(x->geometry_frame);
        x->geometry_frame = moved;
        float fb[4];
        if (path_BBox(moved, fb) == 0) {
            auto* d = static_cast<BchKindData*>(o->kind_data);
            d->origin[0] = fb[0];
            d->origin[1] = fb[1];
        }
    }
    ob_bch_SyncViews(o);
    si->flags |= SI_TEXT;
    text_shown_add(o, true);
    return ob_DefaultDisplay(o);
}

int ob_bch_Undisplay(DrawObject* o) {
    text_shown_remove(o);
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si) return 0;
    if (auto* x = static_cast<BchDisplay*>(si->extension)) {
        if (x->views) ll2_destroy(x->views, free_view, nullptr);
        path_Free(x->geometry_frame);
        glx_MemFree(x);
        si->extension = nullptr;
    }
    return ob_DefaultUndisplay(o);
}

int ob_bch_DrawFill(DrawObject* o) {
    if (!ob_ShapeInfo(o)) return -1;
    if (ob_DefaultDrawFill(o) < 0 || ob_DefaultDrawStroke(o) != 0) return -1;
    BchDisplay* x = bch_ext(o);
    auto* d = static_cast<BchKindData*>(o->kind_data);
    if (!x || !x->views || !x->views->count || !d) return 0;
    const float* m = (x->flags & 0x2) ? x->geometry_matrix : o->matrix;
    float b[4];
    if (bch_frame_bounds(o, x, b) != 0) return -1;
    return draw_views(o, m, d->origin, b[3] - b[1], &x->view_matrix, x->views, nullptr);
}

int ob_bch_RelayoutViews(DrawObject* o, void*) {
    if (o && bch_ext(o)) ob_bch_SyncViews(o);
    return 0;
}

Ll2List* ob_bch_Views(DrawObject* o) {
    BchDisplay* x = o ? bch_ext(o) : nullptr;
    return x ? x->views : nullptr;
}

int ob_bch_ShowText(DrawObject* o, int show) {
    if (!ob_ShapeInfo(o)) return -1;
    BchDisplay* x = bch_ext(o);
    for (Ll2Node* n = x && x->views ? x->views->head : nullptr; n; n = n->next) {
        auto* tv = static_cast<TextView*>(n->data);
        if (show) tv->flags &= ~TV_HIDDEN;
        else tv->flags |= TV_HIDDEN;
    }
    return 0;
}

// ---- bullet-chart geometry ------------------------------------------------------------------

int ob_bch_SaveGeometry(DrawObject* o) {
    ShapeInfo* si = ob_ShapeInfo(o);
    BchDisplay* x = bch_ext(o);
    if (!si || !x) return -1;
    x->flags |= 0x2;
    std::memcpy(x->geometry_matrix, o->matrix, sizeof x->geometry_matrix);
    si->flags |= SI_REBUILD_ALL;
    return 0;
}

int ob_bch_RestoreGeometry(DrawObject* o) {
    BchDisplay* x = bch_ext(o);
    if (!x) return -1;
    auto* d = static_cast<BchKindData*>(o->kind_data);
    if (d && d->frame && x->geometry_frame) {
        path_Free(d->frame);
        d->frame = x->geometry_frame;
        x->geometry_frame = nullptr;
        path_BBox(d->frame, d->bounds);
    }
    std::memcpy(o->matrix, x->geometry_matrix, sizeof x->geometry_matrix);
    x->flags &= ~0x2u;
    ob_Notify(o, NT_RESHAPE);
    return 0;
}

int ob_bch_BakeTransform(DrawObject* o) {
    auto* d = static_cast<BchKindData*>(o->kind_data);
    if (!d) return 0;
    if (bch_ext(o)) {
        float keep[6];
        std::memcpy(keep, o->matrix, sizeof keep);
        ob_MatrixIdentity(o->matrix);
        ob_bch_SaveGeometry(o);
        std::memcpy(o->matrix, keep, sizeof keep);
        ob_UpdateDisplay(o);
        return ob_bch_RestoreGeometry(o) == 0 ? 0 : -1;
    }
    PathRecord* moved = path_Transform(ob_ModelPath(o), o->matrix);
    if (!moved) return -1;
    float b[4];
    path_BBox(moved, b);
    d->origin[0] = b[0];
    d->origin[1] = b[1];
    if (d->frame) {
        path_Free(d->frame);
        d->frame = moved;
        std::memcpy(d->bounds, b, sizeof b);
    } else {
        path_Free(moved);
    }
    ob_MatrixIdentity(o->matrix);
    o->flags |= OB_DIRTY;
    return 0;
}

// ---- editing text objects in place ------------------------------------------------------------

int ob_doc_IsEditing(DrawObject* o) {
    if (!ob_ShapeInfo(o)) return -1;
    DocDisplay* x = doc_ext(o);
    return x && (x->flags & 0x1) ? 1 : 0;
}

int ob_doc_BeginTextEdit(DrawObject* o) {
    if (!ob_ShapeInfo(o)) return -1;
    if (ob_UpdateDisplay(o) != 0) return -1;
    DocDisplay* x = doc_ext(o);
    auto* d = static_cast<DocKindData*>(o->kind_data);
    if (!x || !x->view || !d) return -1;
    Paint fill{};
    if (ob_GetAttr(o, AT_FILL_PAINT, &fill, 0) != 0) return -1;
    ColorValue white{}, black{}, bg{}, fg{};
    clr_SetRGB(&white, 255, 255, 255);
    clr_SetRGB(&black, 0, 0, 0);
    if (fill.kind == PAINT_SOLID) {
        // The text takes the colour that stands out against the fill.
        bg = fill.u.color;
        fg = luminance(&fill.u.color) <= 128 ? white : black;
    } else {
        CharAttrs* ca = d->text ? txt_CharAttrsAt(d->text, 0, nullptr) : nullptr;
        bool dark = !ca || luminance(&ca->color) <= 128;
        bg = dark ? white : black;
        fg = dark ? black : white;
    }
    TextView* v = x->view;
    x->flags |= 0x1;
    v->background = bg;
    v->default_color = fg;
    v->flags |= TV_MARKS | TV_TRANSFORM | TV_BACKGROUND | TV_OWN_DEFAULT | TV_CLIP | TV_NO_SHADOWS;
    v->flags &= ~TV_OBJECT;
    v->valign = 0;
    if (d->doc_flags & 0x8) v->flags |= TV_SHRINK;
    std::memcpy(x->edit_matrix, o->matrix, sizeof x->edit_matrix);
    ob_SaveMatrix(o, 0);
    float cx, cy;
    if (ob_CentreSaved(o, &cx, &cy) == 0) ob_MakeUpright(o, cx, cy);
    txt_ViewRelayout(v, 1);
    if (!(d->doc_flags & 0x100)) txt_ViewSetCaret(v, 0, 1);
    return 0;
}

int ob_doc_EndTextEdit(DrawObject* o) {
    if (!ob_ShapeInfo(o)) return -1;
    DocDisplay* x = doc_ext(o);
    auto* d = static_cast<DocKindData*>(o->kind_data);
    if (!x || !x->view || !d) return -1;
    TextView* v = x->view;
    v->flags &= ~TV_BACKGROUND;
    x->flags &= ~0x1u;
    std::memcpy(o->matrix, x->edit_matrix, sizeof x->edit_matrix);
    ob_Notify(o, NT_TRANSFORM);
    txt_ViewDeactivate(v);
    v->flags &= ~(TV_MARKS | TV_TRANSFORM | TV_BACKGROUND | TV_OWN_DEFAULT | TV_CLIP | TV_NO_SHADOWS);
    v->frame_y = 0;
    v->flags |= TV_OBJECT;
    if (d->v_align != 0) {
        v->valign = d->v_align;
        v->flags &= ~TV_SHRINK;
    }
    txt_ViewRelayout(v, 1);
    return 0;
}

int ob_doc_HandleEvent(DrawObject* o, const GlxInputEvent* e) {
    if (!ob_ShapeInfo(o)) return -1;
    DocDisplay* x = doc_ext(o);
    if (!x || !x->view || !e) return 0;
    TextView* v = x->view;
    if (e->type == GLX_INPUT_BUTTON_DOWN) {
        if (!txt_ViewContains(v, float(e->x), float(e->y))) return 1;
        if (v->input) v->input(v, e);
        return 0;
    }
    if ((v->flags & TV_ACTIVE) && v->input) v->input(v, e);
    return 0;
}

// ---- editing bullet charts in place ----------------------------------------------------------

int ob_bch_IsEditing(DrawObject* o) {
    BchDisplay* x = bch_ext(o);
    return x && (x->flags & 0x1) ? 1 : 0;
}

int ob_bch_BeginTextEdit(DrawObject* o) {
    if (!ob_ShapeInfo(o)) return -1;
    Paint fill{};
    int32_t line_kind = 0;
    if (ob_GetAttr(o, AT_FILL_PAINT, &fill, AT_LINE_KIND, &line_kind, 0) != 0) return -1;
    auto* d = static_cast<BchKindData*>(o->kind_data);
    ColorValue white{}, black{}, bg{}, fg{};
    clr_SetRGB(&white, 255, 255, 255);
    clr_SetRGB(&black, 0, 0, 0);
    if (fill.kind == PAINT_SOLID) {
        bg = fill.u.color;
        fg = luminance(&fill.u.color) <= 128 ? white : black;
    } else {
        Ll2List* bullets = d && d->chart && d->chart->kind == 0 ? static_cast<Ll2List*>(d->chart->content) : nullptr;
        Bullet* first = bullets && bullets->head ? static_cast<Bullet*>(bullets->head->data) : nullptr;
        CharAttrs* ca = first && first->text ? txt_CharAttrsAt(first->text, 0, nullptr) : nullptr;
        bool dark = !ca || luminance(&ca->color) <= 128;
        bg = dark ? white : black;
        fg = dark ? black : white;
    }
    // A hollow frame gets a temporary fill (and line) while it is edited.
    int temp_fill = 0, temp_line = 0;
    if (fill.kind == PAINT_HOLLOW) {
        ob_SetAttrs(o, AT_FILL_KIND, PAINT_SOLID, AT_FILL_COLOR, &bg, AT_END);
        temp_fill = 1;
    }
    if (line_kind == PAINT_HOLLOW) {
        ob_SetAttrs(o, AT_LINE_KIND, PAINT_SOLID, AT_LINE_COLOR, &fg, AT_END);
        temp_line = 1;
    }
    if (ob_UpdateDisplay(o) != 0) return -1;
    BchDisplay* x = bch_ext(o);
    if (!x) return -1;
    x->background = bg;
    x->temp_fill = temp_fill;
    x->temp_line = temp_line;
    std::memcpy(x->edit_matrix, o->matrix, sizeof x->edit_matrix);
    ob_SaveMatrix(o, 0);
    float cx, cy;
    if (ob_CentreSaved(o, &cx, &cy) == 0) ob_MakeUpright(o, cx, cy);
    float b[4];
    if (ob_ModelBounds(o, b) != 0) {
        ob_Report("No size for bulchart object");
        return -1;
    }
    x->flags |= 0x1;
    float remaining = b[3] - b[1];
    for (Ll2Node* n = x->views ? x->views->head : nullptr; n; n = n->next) {
        auto* v = static_cast<TextView*>(n->data);
        v->background = bg;
        v->default_color = fg;
        v->flags |= TV_MARKS | TV_TRANSFORM | TV_BACKGROUND | TV_NO_SHADOWS;
        if (x->flags & 0x4) v->flags |= TV_CLIP;
        v->flags &= ~(TV_OBJECT | TV_HIDDEN);
        txt_ViewRelayout(v, 0);
        remaining -= v->frame_h;
        v->frame_y = remaining;
    }
    if (remaining < 0 && d && d->frame) {
        // The frame grows downwards by what the bullets overflow.
        float W = b[2] - b[0], H = b[3] - b[1] - remaining;
        float r[4] = {d->origin[0], d->origin[1] + remaining, d->origin[0] + W, d->origin[1] + b[3] - b[1]};
        (void)H;
        PathRecord* grown = path_NewRect(r);
        if (grown) {
            path_Free(d->frame);
            d->frame = grown;
            path_BBox(grown, d->bounds);
            d->origin[1] = d->bounds[1];
            ob_Notify(o, NT_RESHAPE);
        }
    }
    return 0;
}

int ob_bch_EndTextEdit(DrawObject* o) {
    if (!ob_ShapeInfo(o)) return -1;
    BchDisplay* x = bch_ext(o);
    if (!x) return -1;
    x->flags &= ~0x1u;
    std::memcpy(o->matrix, x->edit_matrix, sizeof x->edit_matrix);
    ob_Notify(o, NT_TRANSFORM);
    for (Ll2Node* n = x->views ? x->views->head : nullptr; n; n = n->next) {
        auto* v = static_cast<TextView*>(n->data);
        txt_ViewDeactivate(v);
        v->flags &= ~(TV_NO_SHADOWS | TV_CLIP | TV_BACKGROUND | TV_TRANSFORM | TV_MARKS);
        v->flags |= TV_OBJECT;
        txt_ViewRelayout(v, 0);
    }
    if (x->temp_fill) ob_SetAttrs(o, AT_FILL_KIND, PAINT_HOLLOW, AT_END);
    if (x->temp_line) ob_SetAttrs(o, AT_LINE_KIND, PAINT_HOLLOW, AT_END);
    x->temp_fill = x->temp_line = 0;
    return 0;
}

// ---- frames of text objects ------------------------------------------------------------------

int ob_doc_SetFrame(DrawObject* o, const float* matrix, PathRecord* frame, int relayout) {
    auto* d = o ? static_cast<DocKindData*>(o->kind_data) : nullptr;
    PathRecord* model = d ? ob_ModelPath(o) : nullptr;
    if (!model) {
        path_Free(frame);
        return -1;
    }
    static const float kIdentity[6] = {1, 0, 0, 1, 0, 0};
    if (!frame) {
        // The current transformation moves into the frame.
        float inv[6], M[6];
        if (util_affine_invert(inv, matrix ? matrix : kIdentity) != 0) return -1;
        ob_MatrixAfter(M, inv, o->matrix);
        PathRecord* moved = path_Transform(model, M);
        if (!moved) return -1;
        path_Free(d->frame);
        d->frame = moved;
        std::memcpy(o->matrix, matrix ? matrix : kIdentity, sizeof o->matrix);
    } else {
        float cur[4], nb[4];
        if (ob_ModelBounds(o, cur) != 0 || path_BBox(frame, nb) != 0) {
            path_Free(frame);
            return -1;
        }
        auto near = [](float a, float b) { return std::fabs(a - b) <= 0.001f; };
        if (near(nb[2] - nb[0], cur[2] - cur[0]) && near(nb[3] - nb[1], cur[3] - cur[1]) && near(nb[0], cur[0]) &&
            near(nb[1], cur[1])) {
            path_Free(frame);
            return 0;
        }
        path_Free(d->frame);
        d->frame = frame;
        d->origin[0] = nb[0];
        d->origin[1] = nb[1];
        DocDisplay* x = doc_ext(o);
        if (relayout && x && x->view && !(x->flags & 0x1))
            txt_ViewMove(x->view, 0, 0, nb[2] - nb[0], nb[3] - nb[1], 0, 0, 0);
        if (matrix) std::memcpy(o->matrix, matrix, sizeof o->matrix);
    }
    path_BBox(d->frame, d->bounds);
    ob_MarkDisplayDirty(o, SI_REBUILD_ALL);
    ob_Notify(o, NT_RESHAPE);
    return 0;
}

int ob_doc_Refresh(DrawObject* o) {
    DocDisplay* x = doc_ext(o);
    if (!x || !x->view) {
        int rc = ob_Display(o, nullptr);
        ob_MarkDisplayDirty(o, SI_REBUILD_ALL);
        return rc;
    }
    txt_ViewRelayout(x->view, 1);
    return 0;
}

// ---- attaching views to a window -------------------------------------------------------------

namespace {

// The window that owns the device's item (null without one) and the item's
// rectangle, which clips the views drawn into it.
void* owner_window(DrawDevice* dev, int16_t clip[4]) {
    GlxDialogItem* item = dev ? dev_WindowItem(dev) : nullptr;
    if (!item) return nullptr;
    clip[0] = item->rect.x;
    clip[1] = item->rect.y;
    clip[2] = item->rect.w;
    clip[3] = item->rect.h;
    return glx_DialogItemGetOwner(item);
}

}  // namespace

int ob_doc_AttachEditView(DrawObject* o, DrawDevice* dev) {
    DocDisplay* x = o ? doc_ext(o) : nullptr;
    if (!x || !x->view) return 0;
    int16_t clip[4] = {0, 0, 0, 0};
    x->view->window_item = owner_window(dev, clip);
    if (x->view->window_item) std::memcpy(x->view->clip, clip, sizeof clip);
    return 0;
}

int ob_bch_AttachEditView(DrawObject* o, DrawDevice* dev) {
    BchDisplay* x = o ? bch_ext(o) : nullptr;
    if (!x || !x->views) return 0;
    int16_t clip[4] = {0, 0, 0, 0};
    void* win = owner_window(dev, clip);
    if (win) {
        std::memcpy(x->clip, clip, sizeof clip);
        x->flags |= 0x4;
    } else {
        x->flags &= ~0x4u;
    }
    for (Ll2Node* n = x->views->head; n; n = n->next) {
        auto* v = static_cast<TextView*>(n->data);
        v->window_item = win;
        if (win) std::memcpy(v->clip, clip, sizeof clip);
    }
    return 0;
}

// A press goes to the first view under it (1 when none is: the editor then
// ends editing); anything else goes to the active view.
int ob_bch_HandleEvent(DrawObject* o, const GlxInputEvent* e) {
    BchDisplay* x = o ? bch_ext(o) : nullptr;
    if (!e) return 0;
    Ll2Node* head = x && x->views ? x->views->head : nullptr;
    if (e->type == GLX_INPUT_BUTTON_DOWN) {
        for (Ll2Node* n = head; n; n = n->next) {
            auto* v = static_cast<TextView*>(n->data);
            if (!txt_ViewContains(v, float(e->x), float(e->y))) continue;
            if (v->input) v->input(v, e);
            return 0;
        }
        return 1;
    }
    for (Ll2Node* n = head; n; n = n->next) {
        auto* v = static_cast<TextView*>(n->data);
        if ((v->flags & TV_ACTIVE) && v->input) {
            v->input(v, e);
            break;
        }
    }
    return 0;
}

// ---- keys of a bullet view ------------------------------------------------------------------

namespace {

// The bullet whose view this is, when the current presentation's current
// chart is a bullet chart whose object shows the view; else null.
Bullet* bullet_of_view(TextView* v, Presentation** pp, SceneChart** cp) {
    Presentation* p = pres_Current();
    SceneChart* c = p ? pres_CurrentChart(p) : nullptr;
    if (!c || c->kind != 0 || !c->object) return nullptr;
    BchDisplay* x = bch_ext(c->object);
    bool shown = false;
    for (Ll2Node* n = x && x->views ? x->views->head : nullptr; n && !shown; n = n->next)
        shown = n->data == v;
    if (!shown) return nullptr;
    for (Ll2Node* n = static_cast<Ll2List*>(c->content)->head; n; n = n->next) {
        auto* b = static_cast<Bullet*>(n->data);
        if (b && b->text == v->text) {
            *pp = p;
            *cp = c;
            return b;
        }
    }
    return nullptr;
}

}  // namespace

// Tab and Shift+Tab move a bullet a level in or out (levels 0 to 11); Up
// on a view's first line and Down on its last carry the caret into the
// bullet before or after; Return starts a new bullet of the same level
// after this one;
// Backspace or Delete that empties a bullet removes it, unless it is the
// chart's only one.  Every other key, and every event of a view that is
// not the current chart's, goes to the standard text input.
int ob_bch_ViewKeyHook(TextView* v, const GlxInputEvent* e) {
    Presentation* p = nullptr;
    SceneChart* c = nullptr;
    Bullet* b = v && e ? bullet_of_view(v, &p, &c) : nullptr;
    if (!b) return v && e ? txt_ViewInput(v, e) : 0;
    if (pres_CurrentBullet(p) != b) pres_SetCurrentBullet(p, b);
    if (e->type != GLX_INPUT_KEY_DOWN) return txt_ViewInput(v, e);
    bool shift = (e->modifiers & GLX_MOD_SHIFT) != 0;
    if (e->key == GLX_KEY_TAB) {
        if (!shift && b->level < 11) b->level++;
        else if (shift && b->level > 0) b->level--;
        return 0;
    }
    if (e->key == GLX_KEY_RETURN && !shift) {
        // A new bullet of the same level after this one, written like the
        // text at the caret, with the caret under the same point.
        Bullet* nb = pres_BulletNew(b->level);
        if (!nb) {
            pres_Notice("MEM1000", nullptr, 0);
            return 0;
        }
        nb->text->vertical = v->text->vertical;
        int32_t caret = v->caret;
        int32_t at = caret > 0 && !txt_ViewIsAtParaEdge(v, caret) ? caret - 1 : caret;
        float px = 0, py = 0;
        txt_ViewCharPoint(v, at, &px, &py, at != caret);
        CharAttrs* ca = txt_CharAttrsAt(v->text, caret > 0 ? caret - 1 : 0, nullptr);
        if (pres_InsertBullet(p, nb, c, b, 1) != 0) {
            pres_BulletDestroy(nb);
            pres_Notice("MEM1000", nullptr, 0);
            return 0;
        }
        pres_SetCurrentBullet(p, nb);
        // Without memory for the caret's attributes the new bullet stands
        // with its own.
        if (ca && txt_SetCharAttrs(nb->text, ca, 0, 1, 0) != 0) pres_Notice("MEM1000", nullptr, 0);
        ob_bch_SyncViews(c->object);
        BchDisplay* x = bch_ext(c->object);
        for (Ll2Node* n = x && x->views ? x->views->head : nullptr; n; n = n->next) {
            auto* nv = static_cast<TextView*>(n->data);
            if (nv->text != nb->text) continue;
            int32_t pos = txt_ViewPosAtPoint(nv, px, py, 0, 1, 1);
            nv->sel_anchor = -1;
            txt_ViewSetCaret(nv, pos < 0 ? 0 : pos, 1);
            break;
        }
        return 0;
    }
    int32_t caret = v->caret;
    int rc = txt_ViewInput(v, e);
    if ((e->key == GLX_KEY_UP || e->key == GLX_KEY_DOWN) && v->caret == caret) {
        // The caret stood on the view's edge line: it goes on into the
        // neighbouring bullet, under the same point.
        BchDisplay* x = bch_ext(c->object);
        Ll2Node* n = x->views->head;
        while (n && n->data != v) n = n->next;
        Ll2Node* next = n ? (e->key == GLX_KEY_UP ? n->prev : n->next) : nullptr;
        float px = 0, py = 0;
        if (next && txt_ViewCharPoint(v, caret, &px, &py, 0)) {
            auto* nv = static_cast<TextView*>(next->data);
            int32_t pos = txt_ViewPosAtPoint(nv, px, py, 0, 1, e->key == GLX_KEY_DOWN);
            if (pos >= 0) txt_ViewSetCaret(nv, pos, 1);
        }
        return rc;
    }
    auto* bullets = static_cast<Ll2List*>(c->content);
    if ((e->key == GLX_KEY_DELETE || e->key == GLX_KEY_BACKSPACE) && bullets->count > 1 &&
        txt_ParagraphEnd(b->text, 0) == 0) {
        pres_SetCurrentBullet(p, b);
        RemoveBullet(p, b, c, 1);
        undo_close_group(p->journal, nullptr);
    }
    return rc;
}

// ---- reflow while a bullet view changes size -------------------------------------------------

// Restacks the views after one of them takes a new frame (width, height,
// x, y, as a view's frame): the others move, the changed view's new
// position goes into new_frame, and a stack taller than the frame (wider
// when vertical) grows the frame by the overflow, keeping its top (its
// right edge when vertical).
int ob_bch_Reflow(DrawObject* o, TextView* view, float new_frame[4]) {
    ShapeInfo* si = ob_ShapeInfo(o);
    BchDisplay* x = si ? bch_ext(o) : nullptr;
    auto* d = o ? static_cast<BchKindData*>(o->kind_data) : nullptr;
    if (!x || !d || !new_frame) return -1;
    float b[4];
    if (ob_ModelBounds(o, b) != 0) {
        ob_Report("No size for bulchart object");
        return -1;
    }
    bool vertical = view ? view->horizontal == 0 : false;
    auto size_of = [&](TextView* v) {
        if (v == view) return vertical ? new_frame[0] : new_frame[1];
        return vertical ? v->frame_w : v->frame_h;
    };
    auto stack = [&](float extent) {
        float remaining = extent;
        for (Ll2Node* n = x->views ? x->views->head : nullptr; n; n = n->next) {
            auto* v = static_cast<TextView*>(n->data);
            remaining -= size_of(v);
            float& pos = v == view ? (vertical ? new_frame[2] : new_frame[3]) : (vertical ? v->frame_x : v->frame_y);
            pos = remaining;
        }
        return remaining;
    };
    float remaining = stack(vertical ? b[2] - b[0] : b[3] - b[1]);
    if (remaining >= 0) return 0;
    float over = -remaining;
    float r[4] = {b[0], b[1], b[2], b[3]};
    if (vertical) r[0] -= over;
    else r[1] -= over;
    PathRecord* grown = path_NewRect(r);
    if (!grown) return -1;
    stack(vertical ? r[2] - r[0] : r[3] - r[1]);
    path_Free(d->frame);
    d->frame = grown;
    path_BBox(grown, d->bounds);
    d->origin[0] = d->bounds[0];
    d->origin[1] = d->bounds[1];
    ob_MarkDisplayDirty(o, SI_REBUILD_ALL);
    ob_Notify(o, NT_RESHAPE);
    return 0;
}

// ---- repainting text objects and turning bullet charts ------------------------------------

int ob_RepaintTextView(TextView* v) {
    if (!v) return 0;
    DrawObject* owner = nullptr;
    for (const TextShown& e : text_shown()) {
        if (!e.bullets && ob_doc_View(e.object) == v) owner = e.object;
        Ll2List* views = e.bullets ? ob_bch_Views(e.object) : nullptr;
        for (Ll2Node* n = views ? views->head : nullptr; n && !owner; n = n->next)
            if (n->data == v) owner = e.object;
        if (owner) break;
    }
    if (!owner) return 0;
    // The object's display is made again and its observers (the views of
    // its drawing) hear of the update, which repaints its area.
    ob_Notify(owner, NT_UPDATE);
    return 1;
}

int ob_bch_ToggleVertical(TextView* v) {
    Presentation* p = pres_Current();
    Bullet* b = p ? pres_CurrentBullet(p) : nullptr;
    if (!v || !b || !b->text || b->text != v->text) return 0;
    SceneChart* c = pres_ChartOfBullet(p, b);
    if (!c || c->kind != 0 || !c->content) return 0;
    int vertical = v->text->vertical != 1 ? 1 : 0;
    for (Ll2Node* n = static_cast<Ll2List*>(c->content)->head; n; n = n->next) {
        auto* bl = static_cast<Bullet*>(n->data);
        if (bl && bl->text) bl->text->vertical = vertical;
    }
    // The views are made again at the next display (not here: the view
    // that took the key is still at work); the chart's area is repainted.
    if (c->object) {
        ob_MarkDisplayDirty(c->object, SI_REBUILD_ALL);
        ob_Notify(c->object, NT_UPDATE);
    }
    return 1;
}

namespace {
void repaint_hook(TextView* v) { (void)ob_RepaintTextView(v); }
}  // namespace

void ob_RegisterTextHooks() {
    txt_SetObjectRepaint(repaint_hook);
    txt_SetVerticalToggle(ob_bch_ToggleVertical);
}
