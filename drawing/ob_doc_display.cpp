// ob_doc_display.cpp - text objects: one text view over the object's text
// in the display record's extension; editing it in place (the colours
// that stand out against the fill, the object turned upright), its frame,
// and the window its view is attached to.
#include <cmath>
#include <cstring>

#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_hooks.h"
#include "kit/glx_event.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "drawing/ob_text_display.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"

// ---- text objects ---------------------------------------------------------------------

int ob_doc_SyncViewFlags(DrawObject* o, TextView* v) {
    auto* d = o ? static_cast<DocKindData*>(o->kind_data) : nullptr;
    if (!d || !v) return 0;
    DocDisplay* x = doc_ext(o);
    const bool editing = x && (x->flags & 0x1);
    // Becomes 1 when a flag or the alignment differs from before. ob_doc_Display lays the text out
    // again on that answer when the frame's size has not changed; its other two calls ignore it,
    // as they go on to txt_ViewRelayout or txt_ViewMove regardless.
    int changed = 0;
    auto set = [&](uint32_t bit, bool on) {
        uint32_t next = on ? (v->flags | bit) : (v->flags & ~bit);
        if (next != v->flags) changed = 1;
        v->flags = next;
    };
    set(TV_OBJECT_FLAG, d->doc_flags & 0x4);
    set(TV_GROW, d->doc_flags & 0x10);
    // A bottom- or centre-aligned text shrinks only while edited (top
    // aligned then), as the beginning of the edit sets it.
    set(TV_SHRINK, (d->doc_flags & 0x8) && (d->v_align == 0 || editing));
    // Only the view is switched to top alignment; d->v_align keeps the object's own setting, from
    // which ob_doc_EndTextEdit puts the view back.
    int32_t valign = editing ? 0 : d->v_align;
    if (v->valign != valign) changed = 1;
    v->valign = valign;
    return changed;
}

TextView* ob_doc_EditView(DrawObject* o) {
    DocDisplay* x = o && o->kind == OB_KIND_TEXT ? doc_ext(o) : nullptr;
    return x && (x->flags & 0x1) ? x->view : nullptr;
}

// At most one branch below runs: a transform under way moves the frame, a missing view is made, a
// changed size moves the view, and failing those, changed flags alone cause a new layout. Sizes
// are compared to 0.001, so rounding does not set off a layout.
int ob_doc_Display(DrawObject* o, void*) {
    ShapeInfo* si = ob_DisplayWithExtension(o, sizeof(DocDisplay), "Problems setting up doc for display");
    if (!si) return -1;
    auto* x = static_cast<DocDisplay*>(si->extension);
    auto* d = static_cast<DocKindData*>(o->kind_data);
    float b[4];
    if (!d || ob_ModelBounds(o, b) != 0) {
        ob_Report("No size for doc object");
        return -1;
    }
    if (x->view && (x->flags & 0x2)) {
        // An interactive transform is under way: the frame follows it and
        // the text lays out in the moved frame at its own size, drawn under
        // the matrix kept when the transform began.
        float inv[6], M[6], g[4];
        // M is what the transform has added since it began: with a kept matrix that shifts by 10
        // and an object matrix that shifts by 30, M shifts by 20. It is applied to the model path
        // afresh each time, so steps do not accumulate. A kept matrix without an inverse ends the
        // display with -1.
        if (util_affine_invert(inv, x->geometry_matrix) != 0) return -1;
        ob_MatrixAfter(M, inv, o->matrix);
        PathRecord* moved = ob_ModelPath(o) ? path_Transform(ob_ModelPath(o), M) : nullptr;
        if (!moved) return -1;
        path_Free(x->geometry_frame);
        x->geometry_frame = moved;
        path_BBox(moved, g);
        d->origin[0] = g[0];
        d->origin[1] = g[1];
        TextView* v = x->view;
        // A plain shift changes g[0] and g[1] but not the width or height, so dragging keeps the
        // present layout unless frame_y has left 0.
        if (std::fabs(v->frame_w - (g[2] - g[0])) > 0.001f || std::fabs(v->frame_h - (g[3] - g[1])) > 0.001f)
            txt_ViewMove(v, v->frame_x, 0, g[2] - g[0], g[3] - g[1], 0, 0, 1);
        else if (std::fabs(v->frame_y) > 0.001f)
            txt_ViewMove(v, v->frame_x, 0, v->frame_w, v->frame_h, 0, 0, 1);
    } else if (!x->view && d->text) {
        x->view = txt_ViewNew(d->text, 0, 0, b[2] - b[0], b[3] - b[1]);
        if (!x->view) return -1;
        // The view points into the extension from here on, so the extension must outlive it;
        // ob_doc_Undisplay frees the view first for that reason.
        x->view->transform = &x->view_matrix;
        x->view->flags |= TV_OBJECT;
        // A table's cell or title takes the table's keys while edited.
        if (d->placeholder_word == 2 && dr_HostOps()->cell_input) x->view->input = dr_HostOps()->cell_input;
        ob_doc_SyncViewFlags(o, x->view);
        txt_ViewRelayout(x->view, 1);
    } else if (x->view && (std::fabs(x->view->frame_w - (b[2] - b[0])) > 0.001f ||
                           std::fabs(x->view->frame_h - (b[3] - b[1])) > 0.001f)) {
        ob_doc_SyncViewFlags(o, x->view);
        txt_ViewMove(x->view, 0, 0, b[2] - b[0], b[3] - b[1], 0, 0, 1);
    } else if (x->view && ob_doc_SyncViewFlags(o, x->view)) {
        txt_ViewRelayout(x->view, 1);
    }
    si->flags |= SI_TEXT;
    if (x->view) ob_TextShownAdd(o, false);
    return ob_DefaultDisplay(o);
}

// The object leaves the list of shown texts even when it has no display record. The extension
// pointer is cleared before the default undisplay, which therefore cannot meet the freed block.
int ob_doc_Undisplay(DrawObject* o) {
    ob_TextShownRemove(o);
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si) return -1;
    if (auto* x = static_cast<DocDisplay*>(si->extension)) {
        txt_ViewFree(x->view);
        path_Free(x->geometry_frame);
        glx_MemFree(x);
        si->extension = nullptr;
    }
    return ob_DefaultUndisplay(o);
}

int ob_doc_DrawFill(DrawObject* o) {
    if (!ob_ShapeInfo(o)) return -1;
    // Only a negative result stops here. The default fill returns 1 for a colour the device
    // refused, and the text is still drawn then.
    if (ob_DefaultDrawFill(o) < 0) return -1;
    DocDisplay* x = doc_ext(o);
    auto* d = static_cast<DocKindData*>(o->kind_data);
    if (!x || !x->view || !d) return 0;
    // Set anew on every draw, because one view serves the screen as well as printing and the
    // thumbnails of ob_DrawSceneImage, which turn the text draw flag on for their duration.
    if (ob_TextDrawFlag()) x->view->flags |= TV_PRINTING;
    else x->view->flags &= ~TV_PRINTING;
    // During a transform the frame already holds the change, so drawing under o->matrix would
    // apply it twice.
    const float* m = (x->flags & 0x2) ? x->geometry_matrix : o->matrix;
    return ob_DrawTextViews(o, m, d->origin, x->view->frame_y + x->view->frame_h, &x->view_matrix, nullptr, x->view);
}

TextView* ob_doc_View(DrawObject* o) {
    DocDisplay* x = o ? doc_ext(o) : nullptr;
    return x ? x->view : nullptr;
}

void ob_doc_SetCaret(DrawObject* o, int32_t position) {
    if (TextView* v = ob_doc_View(o)) txt_ViewSetCaret(v, position, 1);
}

int ob_doc_ShowText(DrawObject* o, int show) {
    if (!ob_ShapeInfo(o)) return -1;
    DocDisplay* x = doc_ext(o);
    if (!x || !x->view) return 0;
    if (show) x->view->flags &= ~TV_HIDDEN;
    else x->view->flags |= TV_HIDDEN;
    return 0;
}

// ---- editing text objects in place ------------------------------------------------------------

int ob_doc_IsEditing(DrawObject* o) {
    if (!ob_ShapeInfo(o)) return -1;
    DocDisplay* x = doc_ext(o);
    // The answer has three values: -1 for no display record is nonzero too, so compare with 1
    // rather than testing for truth.
    return x && (x->flags & 0x1) ? 1 : 0;
}

// Every step that can return -1 comes before the editing bit is set, so a failed start leaves the
// object out of editing. A successful one must be matched by ob_doc_EndTextEdit, which puts the
// matrix and the view's flags back.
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
        // A luminance of 128 still counts as dark and gets white text; 129 gets black.
        fg = luminance(&fill.u.color) <= 128 ? white : black;
    } else {
        CharAttrs* ca = d->text ? txt_CharAttrsAt(d->text, 0, nullptr) : nullptr;
        // Without a solid fill the first character's colour decides instead: dark text is edited
        // on white with black as the default, light text the other way round. A text without
        // attributes counts as dark.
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
    // Must be copied before ob_MakeUpright changes o->matrix, since the end of the edit restores
    // the object from this copy.
    std::memcpy(x->edit_matrix, o->matrix, sizeof x->edit_matrix);
    ob_SaveMatrix(o, 0);
    float cx, cy;
    // If no centre can be found the object stays turned and the edit goes ahead.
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
    // Cleared before the notification below, so whoever it reaches already gets "not editing" from
    // ob_doc_IsEditing and ob_doc_EditView.
    x->flags &= ~0x1u;
    std::memcpy(o->matrix, x->edit_matrix, sizeof x->edit_matrix);
    ob_Notify(o, NT_TRANSFORM);
    txt_ViewDeactivate(v);
    v->flags &= ~(TV_MARKS | TV_TRANSFORM | TV_BACKGROUND | TV_OWN_DEFAULT | TV_CLIP | TV_NO_SHADOWS);
    v->frame_y = 0;
    v->flags |= TV_OBJECT;
    // Matches what ob_doc_SyncViewFlags sets outside an edit. Top-aligned text needs nothing here,
    // as its alignment is already 0 and it may go on shrinking.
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
        // The one case that returns 1: a press outside the text, which the view does not receive.
        if (!ob_TextViewContains(v, float(e->x), float(e->y))) return 1;
        if (v->input) v->input(v, e);
        return 0;
    }
    // Other events need an active view, whereas a press inside is passed on even to an inactive
    // one.
    if ((v->flags & TV_ACTIVE) && v->input) v->input(v, e);
    return 0;
}

// ---- frames of text objects ------------------------------------------------------------------

int ob_doc_SetFrame(DrawObject* o, const float* matrix, PathRecord* frame, int relayout) {
    // Takes ownership of the frame passed in: it is freed on failure or when nothing changes, and
    // otherwise becomes d->frame, so the caller must not use it afterwards.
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
        // The shape stays where it was: with no matrix given and o->matrix shifting by 5, the
        // frame moves by 5 and o->matrix becomes the identity. The moved copy is made before the
        // old frame is freed, so a failure changes nothing.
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
        // Only the bounding boxes are compared, and a match ends the call with no rebuild and no
        // notification.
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
        // A view being edited is not moved here, whatever the caller asks for.
        if (relayout && x && x->view && !(x->flags & 0x1))
            txt_ViewMove(x->view, 0, 0, nb[2] - nb[0], nb[3] - nb[1], 0, 0, 0);
        if (matrix) std::memcpy(o->matrix, matrix, sizeof o->matrix);
    }
    // Brought up to date before the rebuild mark and the notification, so both find bounds that
    // agree with the new frame.
    path_BBox(d->frame, d->bounds);
    ob_MarkDisplayDirty(o, SI_REBUILD_ALL);
    ob_Notify(o, NT_RESHAPE);
    return 0;
}

int ob_doc_Refresh(DrawObject* o) {
    DocDisplay* x = doc_ext(o);
    // With no view to lay out again, the object is displayed from the start. It is marked for
    // rebuilding even if that fails, and the failure code is still returned.
    if (!x || !x->view) {
        int rc = ob_Display(o, nullptr);
        ob_MarkDisplayDirty(o, SI_REBUILD_ALL);
        return rc;
    }
    txt_ViewRelayout(x->view, 1);
    return 0;
}

// ---- attaching views to a window -------------------------------------------------------------
int ob_doc_AttachEditView(DrawObject* o, DrawDevice* dev) {
    DocDisplay* x = o ? doc_ext(o) : nullptr;
    // Having no view is not an error: the result is 0 whether or not something was attached.
    if (!x || !x->view) return 0;
    int16_t clip[4] = {0, 0, 0, 0};
    void* item = ob_OwnerWindow(dev, clip);
    ob_AttachViewToItem(x->view, item, clip);
    return 0;
}
