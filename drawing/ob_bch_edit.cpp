// ob_bch_edit.cpp - editing bullet charts in place: the colours and the
// temporary fill while editing, the window the views are attached to, and
// the events of the object passed to its views.
#include <cstring>

#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "kit/glx_event.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "drawing/ob_text_display.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"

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
    // A hollow frame is drawn filled (and lined) while it is edited.  The
    // object's own paints stay hollow: a save or an autosave in the middle
    // of the editing writes them, and the fill page shows them.
    if (ob_UpdateDisplay(o) != 0) return -1;
    BchDisplay* x = bch_ext(o);
    if (!x) return -1;
    x->background = bg;
    x->line_color = fg;
    x->temp_fill = fill.kind == PAINT_HOLLOW;
    x->temp_line = line_kind == PAINT_HOLLOW;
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
    // Views stack down from the frame's top, or leftwards from its right
    // edge in vertical writing.
    TextView* first = x->views && x->views->head ? static_cast<TextView*>(x->views->head->data) : nullptr;
    bool vertical = first && first->horizontal == 0;
    float remaining = vertical ? b[2] - b[0] : b[3] - b[1];
    for (Ll2Node* n = x->views ? x->views->head : nullptr; n; n = n->next) {
        auto* v = static_cast<TextView*>(n->data);
        v->background = bg;
        v->default_color = fg;
        v->flags |= TV_MARKS | TV_TRANSFORM | TV_BACKGROUND | TV_NO_SHADOWS;
        if (x->flags & 0x4) v->flags |= TV_CLIP;
        v->flags &= ~(TV_OBJECT | TV_HIDDEN);
        txt_ViewRelayout(v, 0);
        remaining -= vertical ? v->frame_w : v->frame_h;
        (vertical ? v->frame_x : v->frame_y) = remaining;
    }
    if (remaining < 0 && d && d->frame) {
        // The frame grows by what the bullets overflow, from its origin:
        // the page's y growing downward, its bottom edge moves down (its
        // right edge right in vertical writing).
        float W = b[2] - b[0], H = b[3] - b[1];
        if (vertical) W -= remaining;
        else H -= remaining;
        float r[4] = {d->origin[0], d->origin[1], d->origin[0] + W, d->origin[1] + H};
        PathRecord* grown = path_NewRect(r);
        if (grown) {
            // The views count from the edge that moved.
            for (Ll2Node* n = x->views ? x->views->head : nullptr; n; n = n->next) {
                auto* v = static_cast<TextView*>(n->data);
                (vertical ? v->frame_x : v->frame_y) -= remaining;
            }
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
    x->temp_fill = x->temp_line = 0;
    return 0;
}

// ---- attaching views to a window -------------------------------------------------------------

int ob_bch_AttachEditView(DrawObject* o, DrawDevice* dev) {
    BchDisplay* x = o ? bch_ext(o) : nullptr;
    if (!x || !x->views) return 0;
    int16_t clip[4] = {0, 0, 0, 0};
    void* win = ob_OwnerWindow(dev, clip);
    if (win) {
        std::memcpy(x->clip, clip, sizeof clip);
        x->flags |= 0x4;
    } else {
        x->flags &= ~0x4u;
    }
    for (Ll2Node* n = x->views->head; n; n = n->next) {
        auto* v = static_cast<TextView*>(n->data);
        ob_AttachViewToItem(v, win, clip);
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
            if (!ob_TextViewContains(v, float(e->x), float(e->y))) continue;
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
