// ob_text_views.cpp - what the displays of text objects and bullet charts
// share: drawing their views under the object's frame, the printing flag,
// the registry of objects that show text views (through which a view's
// change repaints its object) and the text engine's hooks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/rlist.h"
#include "drawing/dev_device.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "drawing/ob_text_display.h"
#include "kit/glx_dialog.h"
#include "kit/glx_draw.h"
#include "text/txt_layout.h"

namespace {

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

}  // namespace

int ob_FreeTextView(void* v, void*) {
    txt_ViewFree(static_cast<TextView*>(v));
    return 0;
}

int ob_DrawTextViews(DrawObject* o, const float* matrix, const float origin[2], float h, GlxMatrix* vm,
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
        // The views keep their transform relative to their window item (the
        // coordinates of its input events, and the origin the text engine
        // draws from when it draws on the item by itself): the device's
        // matrix less the item's place in its window.  Drawn here, a view
        // with its transform is drawn from the item's origin, where the
        // text engine applies the transform itself.
        DrawDevice* dev = dev_Current();
        GlxDialogItem* item = dev ? dev_WindowItem(dev) : nullptr;
        float ox = item && dev->priv ? float(dev->priv->origin_x) : 0;
        float oy = item && dev->priv ? float(dev->priv->origin_y) : 0;
        GlxMatrix rel{m[0], m[1], m[2], m[3], m[4] - ox, m[5] - oy};
        GlxMatrix full{m[0], m[1], m[2], m[3], m[4], m[5]};
        const GlxMatrix at_item{1, 0, 0, 1, ox, oy};
        auto draw = [&](TextView* v) {
            // Only the device of the view's own window item sets the
            // transform that its caret and repaints use; another device
            // (a thumbnail, a second window) draws with its own.
            bool own = !v->window_item || v->window_item == item;
            if (own) *vm = rel;
            if (!(v->flags & TV_TRANSFORM) || !v->transform) {
                txt_ViewDraw(v, nullptr);
                return;
            }
            GlxMatrix local = rel;
            const GlxMatrix* saved = v->transform;
            if (!own) v->transform = &local;
            glx_StateSetMatrix(&at_item);
            txt_ViewDraw(v, nullptr);
            glx_StateSetMatrix(&full);
            v->transform = saved;
        };
        if (one) draw(one);
        for (Ll2Node* n = views ? views->head : nullptr; n; n = n->next) draw(static_cast<TextView*>(n->data));
    }
    dev_GRestore();
    return rc;
}

void ob_TextShownAdd(DrawObject* o, bool bullets) {
    auto& v = text_shown();
    for (const TextShown& e : v)
        if (e.object == o) return;
    v.push_back(TextShown{o, bullets});
}
void ob_TextShownRemove(DrawObject* o) {
    auto& v = text_shown();
    v.erase(std::remove_if(v.begin(), v.end(), [o](const TextShown& e) { return e.object == o; }), v.end());
}

// The object's display record with its extension of `size` zeroed bytes,
// made on first use; null (with the kind's complaint when the record
// itself cannot be had) when either is missing.
ShapeInfo* ob_DisplayWithExtension(DrawObject* o, size_t size, const char* complaint) {
    ShapeInfo* si = ob_ShapeInfoMake(o);
    if (!si) {
        ob_Report(complaint);
        return nullptr;
    }
    if (!si->extension) si->extension = glx_MemTryAllocZeroed(size);
    return si->extension ? si : nullptr;
}

// A press's window point inside the view's frame: the point goes through
// the inverse of the view's transform first (the same way as the text
// engine's hit test), since the frame is in the view's own space.
int ob_TextViewContains(TextView* v, float x, float y) {
    if (!v) return 0;
    if ((v->flags & TV_TRANSFORM) && v->transform) {
        const GlxMatrix* m = v->transform;
        float det = m->a * m->d - m->b * m->c;
        if (det == 0) return 0;
        float dx = x - m->tx, dy = y - m->ty;
        float vx = (m->d * dx - m->c * dy) / det;
        float vy = (-m->b * dx + m->a * dy) / det;
        x = vx;
        y = vy;
    }
    return txt_ViewContains(v, x, y);
}

int ob_TextDrawFlag() { return g_text_draw_flag; }

int ob_SetTextDrawFlag(int on) {
    int old = g_text_draw_flag;
    g_text_draw_flag = on;
    return old;
}

// The device's window item (null without one), which the text engine
// draws views on, and the item's area in its own coordinates (the views
// draw with the item's origin at (0, 0)), which clips them.  The views
// take the item itself: the text engine opens its port and reads its
// colours, so nothing else (its owning window) may stand in for it.
void* ob_OwnerWindow(DrawDevice* dev, int16_t clip[4]) {
    GlxDialogItem* item = dev ? dev_WindowItem(dev) : nullptr;
    if (!item) return nullptr;
    clip[0] = 0;
    clip[1] = 0;
    clip[2] = item->rect.w;
    clip[3] = item->rect.h;
    return item;
}

// A window item that goes takes itself from the text views drawn on it:
// an object's views stay with the object (an undo of its text lays them
// out and repaints them) while the window, or the area, they were edited
// in is closed or made anew.
static void item_going(GlxDialogItem* item) { txt_ViewsLeaveItem(item); }

void ob_AttachViewToItem(TextView* v, void* item, const int16_t clip[4]) {
    if (!v) return;
    static const GlxItemGoingHook before = glx_SetItemGoingHook(item_going);
    (void)before;
    v->window_item = item;
    v->repaint_area = item ? ob_RepaintViewArea : nullptr;
    if (item) std::memcpy(v->clip, clip, sizeof v->clip);
}

void ob_RepaintViewArea(TextView* v, float x, float y, float w, float h) {
    auto* item = v ? static_cast<GlxDialogItem*>(v->window_item) : nullptr;
    auto* d = item ? static_cast<DrawDevice*>(item->device) : nullptr;
    if (!d || !d->ops || !d->ops->add_damage_rect || !d->draw_handler) return;
    const float xs[4] = {x, x + w, x, x + w}, ys[4] = {y, y, y + h, y + h};
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < 4; i++) {
        float px = xs[i], py = ys[i];
        if ((v->flags & TV_TRANSFORM) && v->transform) {
            const GlxMatrix* m = v->transform;
            px = m->a * xs[i] + m->c * ys[i] + m->tx;
            py = m->b * xs[i] + m->d * ys[i] + m->ty;
        }
        if (!std::isfinite(px) || !std::isfinite(py)) return;
        x0 = i ? std::min(x0, px) : px, x1 = i ? std::max(x1, px) : px;
        y0 = i ? std::min(y0, py) : py, y1 = i ? std::max(y1, py) : py;
    }
    FloatRect r{std::floor(x0) - 1, std::floor(y0) - 1, std::ceil(x1) + 1, std::ceil(y1) + 1};
    d->ops->add_damage_rect(d, &r);
    // A repaint asked for while one draws only adds its damage, which the
    // drawing under way (or the next) takes.
    static int depth = 0;
    if (depth > 0) return;
    depth++;
    d->draw_handler(d, d->handler_data, 1);
    depth--;
    // Drawn outside the window's own paint: what was drawn goes to the
    // screen now, as the text engine's own drawings on the item do.
    if (glx_PortCurrent()) glx_DrawFlush();
}

// ---- repainting text objects ----------------------------------------------------------------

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

namespace {
void repaint_hook(TextView* v) { (void)ob_RepaintTextView(v); }
}  // namespace

void ob_RegisterTextHooks() {
    txt_SetObjectRepaint(repaint_hook);
    txt_SetVerticalToggle(ob_bch_ToggleVertical);
}
