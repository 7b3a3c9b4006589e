// ob_bch_keys.cpp - the keys of a bullet view (levels, new and removed
// bullets, the caret carried between bullets) and the turn of a chart's
// bullets between horizontal and vertical; both work on the current
// presentation's current chart.
#include <algorithm>

#include "document/pres_model.h"
#include "kit/glx_event.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "drawing/ob_text_display.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"
#include "core/undo.h"

// ---- keys of a bullet view ------------------------------------------------------------------

namespace {

BchLevelHook g_level_hook = nullptr;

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
        // The bullet being typed moves, and every view shows it at once.
        int direction = shift ? -1 : 1;
        if ((direction > 0 && b->level >= 11) || (direction < 0 && b->level <= 0)) return 0;
        if (!g_level_hook || !g_level_hook(p, b, direction)) b->level += direction;
        ob_bch_LevelsChanged(c->object);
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
        // Every view takes the chart's new labels and indents, and the
        // stack makes room for the new bullet.
        ob_bch_LevelsChanged(c->object);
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

void ob_bch_SetLevelHook(BchLevelHook hook) { g_level_hook = hook; }

int ob_bch_LevelsChanged(DrawObject* o) {
    BchDisplay* x = o && ob_ShapeInfo(o) ? bch_ext(o) : nullptr;
    if (!x || !x->views) return 0;
    // The stack's extent before and after: the area that shows the change.
    float lo = 0, hi = 0;
    bool any = false;
    auto extent = [&] {
        for (Ll2Node* n = x->views->head; n; n = n->next) {
            auto* tv = static_cast<TextView*>(n->data);
            float a = tv->horizontal ? tv->frame_y : tv->frame_x;
            float b = a + (tv->horizontal ? tv->frame_h : tv->frame_w);
            lo = any ? std::min(lo, a) : a;
            hi = any ? std::max(hi, b) : b;
            any = true;
        }
    };
    extent();
    for (Ll2Node* n = x->views->head; n; n = n->next) txt_ViewRelayout(static_cast<TextView*>(n->data), 0);
    ob_bch_SyncViews(o);
    extent();
    ob_Notify(o, NT_UPDATE);
    // Views drawn straight into a window (while the chart is edited) show
    // the new layout there too.
    if (any && x->views->head) {
        auto* tv = static_cast<TextView*>(x->views->head->data);
        if (tv->horizontal) txt_ViewRepaintArea(tv, tv->frame_x, lo, tv->frame_w, hi - lo);
        else txt_ViewRepaintArea(tv, lo, tv->frame_y, hi - lo, tv->frame_h);
    }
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
