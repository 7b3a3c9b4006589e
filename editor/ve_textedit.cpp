// ve_textedit.cpp - editing text objects and bullet charts in place: a
// nested edit layer (kind 6 or 200) whose events go to the object's text
// editor, and which moves on to another text-bearing object when the user
// clicks one.
//
// Ownership: the layer's record (TextEditRecord) belongs to the layer's
// edit: made by ve_EditText / ve_EditBulletChart, freed by the exit
// procedure before it pops the layer, or by the layer's drop procedure
// when the layer goes without the exit.  The object it names is the
// drawing's.  The record remembers whether the "text" cursor went on the
// device's stack, so the exit pops only what was pushed.
//
// Text changes are recorded by the text engine itself: a snapshot of the
// text goes on the presentation's journal before each run of edits (the
// caret placed by a click, the start of editing), so undo takes back the
// typing between two snapshots.
#include <cstdlib>

#include "core/ll2.h"
#include "drawing/dev_device.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "editor/ve_editfn.h"
#include "editor/ve_select.h"
#include "editor/ve_text.h"
#include "editor/ve_tooldraw.h"
#include "kit/glx_event.h"

namespace {

struct TextEditRecord {
    DrawObject* object;         // the object being edited (the drawing's)
    int32_t cursor_pushed;      // 1 while the "text" cursor is on the device's stack
};

bool is_text_kind(int32_t kind) { return kind == OB_KIND_TEXT || kind == OB_KIND_BCHART; }

TextEditRecord* record_of(Vrect* v, int32_t kind) {
    EditLayer* layer = ve_CurrentLayer(v);
    return layer && layer->kind == kind ? static_cast<TextEditRecord*>(layer->record) : nullptr;
}

void notify_edit(DrawObject* o, int32_t on) { ob_Notify(o, NT_EDIT, &on); }

int attach(DrawObject* o, DrawDevice* dev) {
    return o->kind == OB_KIND_TEXT ? ob_doc_AttachEditView(o, dev) : ob_bch_AttachEditView(o, dev);
}
int begin(DrawObject* o) { return o->kind == OB_KIND_TEXT ? ob_doc_BeginTextEdit(o) : ob_bch_BeginTextEdit(o); }
// Only an object whose editing began is ended: the end puts back the
// matrix the beginning saved.
// Its text views leave the window they were edited in: the window (or
// its drawing area) may go while the object stays, and a later change of
// the text (an undo) repaints through the drawing's own views.
int end(DrawObject* o) {
    int rc = 0;
    if (o->kind == OB_KIND_TEXT) rc = ob_doc_IsEditing(o) == 1 ? ob_doc_EndTextEdit(o) : 0;
    else rc = ob_bch_IsEditing(o) == 1 ? ob_bch_EndTextEdit(o) : 0;
    attach(o, nullptr);
    return rc;
}
const char* refusal(int32_t kind) { return kind == OB_KIND_TEXT ? "QVE_DOC" : "QVE_BULLET"; }

void push_cursor(Vrect* v, TextEditRecord* r) {
    DrawDevice* d = vt_Device(v);
    if (!d || r->cursor_pushed) return;
    int before = dev_CursorDepth(d);
    dev_PushCursor(d, "text");
    r->cursor_pushed = dev_CursorDepth(d) > before;
}

void pop_cursor(Vrect* v, TextEditRecord* r) {
    DrawDevice* d = vt_Device(v);
    if (d && r->cursor_pushed) dev_PopCursor(d);
    r->cursor_pushed = 0;
}

// The kit event a device event came from (device coordinates are the
// item's, y up, as the kit's).
GlxInputEvent kit_event(const DeviceEvent* e) {
    GlxInputEvent k{};
    switch (e->type) {
    case DEV_EV_BUTTON_DOWN: k.type = GLX_INPUT_BUTTON_DOWN; break;
    case DEV_EV_BUTTON_UP: k.type = GLX_INPUT_BUTTON_UP; break;
    case DEV_EV_DRAG: k.type = GLX_INPUT_DRAG; break;
    case DEV_EV_MOTION: k.type = GLX_INPUT_MOTION; break;
    case DEV_EV_KEY_DOWN: k.type = GLX_INPUT_KEY_DOWN; break;
    case DEV_EV_KEY_UP: k.type = GLX_INPUT_KEY_UP; break;
    default: k.type = 0; break;
    }
    if (e->modifiers & DEV_MOD_SHIFT) k.modifiers |= GLX_MOD_SHIFT;
    if (e->modifiers & DEV_MOD_CONTROL) k.modifiers |= GLX_MOD_CONTROL;
    if (e->modifiers & DEV_MOD_ALT) k.modifiers |= GLX_MOD_ALT;
    k.x = e->x;
    k.y = e->y;
    k.time = e->time / 1000u;
    if (k.type == GLX_INPUT_KEY_DOWN || k.type == GLX_INPUT_KEY_UP) {
        k.key = e->detail & 0xffff;
        k.ch = e->ch & 0xffff;
    } else {
        int button = e->detail & 0xffffff;
        k.button = button > 0 ? button - 1 : 0;
        k.click_count = (e->detail >> 24) & 0xff;
        if (k.click_count == 0) k.click_count = 1;
    }
    return k;
}

// 1: the object's text editor took the event; 0: it did not (a press
// outside its text).
int give_to_editor(DrawObject* o, const DeviceEvent* e) {
    GlxInputEvent k = kit_event(e);
    if (k.type == 0) return 1;
    int rc = o->kind == OB_KIND_TEXT ? ob_doc_HandleEvent(o, &k) : ob_bch_HandleEvent(o, &k);
    return rc == 1 ? 0 : 1;
}

// Begins editing `o` in the current layer (attach, begin, the kind's
// label when it cannot begin); 0 or -1.
int start_object(Vrect* v, TextEditRecord* r, DrawObject* o) {
    o->flags |= VE_OB_EDITING;
    r->object = o;
    attach(o, vt_Device(v));
    if (begin(o) != 0) {
        qve_ShowActionLabel(refusal(o->kind));
        return -1;
    }
    return 0;
}

// Step 6 of a press: the editing moves to another object of the same kind.
void move_to(Vrect* v, TextEditRecord* r, DrawObject* next) {
    DrawObject* old = r->object;
    ve_RepaintObject(v, old);
    end(old);
    old->flags &= ~VE_OB_EDITING;
    notify_edit(old, 0);
    ve_RepaintObject(v, old);
    notify_edit(next, 1);
    // Where the object stood before its editing straightened it is drawn
    // again as well as where it stands now.
    ve_RepaintObject(v, next);
    start_object(v, r, next);
    ve_RepaintObject(v, next);
    vr_repaint_views(v);
}

float pick_tolerance(Vrect* v) {
    // 4 device pixels in page points.
    return vt_PixelsAcross(v, 4);
}

int text_event(EditLayer* layer, DeviceEvent* e, DrawDevice* device) {
    Vrect* v = layer->drawing;
    auto* r = static_cast<TextEditRecord*>(layer->record);
    if (!v || !r || !r->object || !e) return 0;
    vr_SetCurrent(v);
    if (e->type == 6) return vr_repaint_views(v);
    int button = e->detail & 0xffffff;
    bool press = e->type == DEV_EV_BUTTON_DOWN;
    // The right button ends the editing wherever it is pressed; keys,
    // Escape among them (the text editor's command prefix), all go to the
    // text editor.
    if (press && button == 3) return ve_LayerExit(v);
    if (e->type == DEV_EV_OUTSIDE) return 0;
    if (give_to_editor(r->object, e)) return 0;
    if (!(press && button == 1)) {
        ve_ExitLayers(v);
        EditLayer* base = ve_CurrentLayer(v);
        return base && base->ops && base->ops->event ? base->ops->event(base, e, device) : 0;
    }
    float p[2];
    if (ve_DevicePointToPage(v, e, 0, p) != 0) return ve_ExitLayers(v);
    DrawObject* hit = ve_ObjectAt(v, p, pick_tolerance(v));
    if (hit) hit = ve_OutermostAncestor(hit);
    // A press on an empty part of the page, on the edited object itself or
    // on one locked against selection or editing only ends the editing: the
    // edited object stays selected, and the press goes no further.
    if (!hit || hit == r->object || ob_IsLocked(hit, LK_SELECTION) || ob_IsLocked(hit, LK_EDIT))
        return ve_ExitLayers(v);
    if (hit->kind == r->object->kind) {
        move_to(v, r, hit);
    } else if (is_text_kind(hit->kind)) {
        ve_ExitLayers(v);
        sel_list_update(v, 0);
        ve_SelectObject(v, hit, 1, 0);
        ve_SelectionHandlesRebuild(v);
        ve_EditSelection(v);
    } else {
        ve_ExitLayers(v);
        EditLayer* base = ve_CurrentLayer(v);
        return base && base->ops && base->ops->event ? base->ops->event(base, e, device) : 0;
    }
    // A press in the text now edited places its caret.
    EditLayer* now = ve_CurrentLayer(v);
    auto* nr = now && is_text_kind(now->kind) ? static_cast<TextEditRecord*>(now->record) : nullptr;
    if (nr && nr->object) give_to_editor(nr->object, e);
    return 0;
}

int text_display(EditLayer* layer, int) {
    auto* r = static_cast<TextEditRecord*>(layer->record);
    if (r && r->object) ob_Draw(r->object, 2);
    return 0;
}

// The layer goes without its exit procedure (its drawing was left while
// no drawing or another one was current, or its edit state went): only the
// record goes.  The object is left as the exit-less pop leaves it; ending
// its edit here would select and repaint in a drawing that is not the
// current one.
void drop_edit(EditLayer* layer) {
    std::free(layer->record);
    layer->record = nullptr;
}

int text_exit(Vrect*) { return ve_EndTextEdit(); }
int bullet_exit(Vrect*) { return ve_EndBulletEdit(); }

const EditLayerOps kTextOps = {
    .event = text_event, .display = text_display, .resume = nullptr, .exit = text_exit,
    .store = nullptr, .load = nullptr,
};
const EditLayerOps kBulletOps = {
    .event = text_event, .display = text_display, .resume = nullptr, .exit = bullet_exit,
    .store = nullptr, .load = nullptr,
};

int start_edit(Vrect* v, Ll2List* objects, int32_t kind) {
    EditLayer* layer = ve_CurrentLayer(v);
    DrawObject* o = objects && objects->head ? static_cast<DrawObject*>(objects->head->data) : nullptr;
    if (!layer || !o || o->kind != kind) return -1;
    layer->ops = kind == OB_KIND_TEXT ? &kTextOps : &kBulletOps;
    ve_LayerSetUp(v);
    auto* r = static_cast<TextEditRecord*>(std::calloc(1, sizeof(TextEditRecord)));
    if (!r) {
        vt_Trace(kind == OB_KIND_TEXT ? "ve_doc_edit" : "ve_bulchart_edit", __LINE__, "Memory error");
        ve_PopLayerAndRepaint(v);
        return -1;
    }
    layer->record = r;
    layer->drop = drop_edit;
    layer->kind = kind;
    if (kind == OB_KIND_TEXT) push_cursor(v, r);
    // A turned object is straightened for its editing: the area it covered
    // turned is drawn again too, or the turned text would stay there.
    ve_RepaintObject(v, o);
    if (start_object(v, r, o) != 0) {
        ve_LayerExit(v);
        return -1;
    }
    ve_RepaintObject(v, o);
    vr_repaint_views(v);
    if (kind == OB_KIND_BCHART) push_cursor(v, r);
    return 0;
}

// The end of an edit of either kind; `bullets` orders the steps as each
// kind wants them.
int end_edit(int32_t kind) {
    Vrect* v = vr_Current();
    TextEditRecord* r = v ? record_of(v, kind) : nullptr;
    if (!r) return 0;
    DrawObject* o = r->object;
    EditLayer* layer = ve_CurrentLayer(v);
    if (kind == OB_KIND_BCHART && o) {
        ve_RepaintObject(v, o);
        end(o);
    }
    if (o) {
        o->flags &= ~VE_OB_EDITING;
        notify_edit(o, 0);
    }
    TextEditRecord keep = *r;
    layer->record = nullptr;
    std::free(r);
    ve_PopLayer(v, 1);
    sel_list_update(v, 0);
    if (o) ve_SelectObject(v, o, 1, 0);
    if (kind == OB_KIND_TEXT) {
        pop_cursor(v, &keep);
        if (o) {
            ve_RepaintObject(v, o);
            end(o);
        }
    }
    ve_SelectionHandlesRebuild(v);
    if (o) ve_RepaintObject(v, o);
    vr_repaint_views(v);
    if (kind == OB_KIND_BCHART) pop_cursor(v, &keep);
    return 0;
}

}  // namespace

int ve_EditText(Vrect* drawing, Ll2List* objects) { return start_edit(drawing, objects, OB_KIND_TEXT); }
int ve_EditBulletChart(Vrect* drawing, Ll2List* objects) { return start_edit(drawing, objects, OB_KIND_BCHART); }
int ve_EndTextEdit() { return end_edit(OB_KIND_TEXT); }
int ve_EndBulletEdit() { return end_edit(OB_KIND_BCHART); }

DrawObject* ve_EditedTextObject(Vrect* drawing) {
    EditLayer* layer = ve_CurrentLayer(drawing);
    if (!layer || !is_text_kind(layer->kind)) return nullptr;
    auto* r = static_cast<TextEditRecord*>(layer->record);
    return r ? r->object : nullptr;
}

void ve_TextEditPress(Vrect* drawing, const DeviceEvent* press) {
    DrawObject* o = drawing && press ? ve_EditedTextObject(drawing) : nullptr;
    if (!o || o->kind != OB_KIND_BCHART || press->type != DEV_EV_BUTTON_DOWN) return;
    DeviceEvent once = *press;
    once.detail = (press->detail & 0xffffff) | (1u << 24);
    vr_SetCurrent(drawing);
    give_to_editor(o, &once);
}
