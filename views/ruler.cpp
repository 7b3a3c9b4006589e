// ruler.cpp - the rulers and the corner box of the editor and master
// windows: drawing, pointer hairlines, guides from a press, and the origin
// dragged from the corner.
//
// The rulers read the window's drawing view (the editor's for view kind
// 2, the master's for 4): its matrix maps page points to the drawing
// area's device pixels (y up from the area's bottom).  Positions on a
// ruler are taken relative to the drawing area, so a ruler that does not
// start exactly at the area's edge still shows the area's coordinates.
//
// Module state is process-wide: one window's pointer is tracked at a time
// and one corner drag runs at a time.  Feedback (hairlines, crosshair) is
// drawn in exclusive-or: drawing it twice removes it.
#include "views/ruler.h"

#include <cmath>
#include <cstdio>

#include "core/evt.h"
#include "core/exit.h"
#include "document/pres_model.h"
#include "editor/qve_view.h"
#include "editor/ve_guides.h"
#include "kit/glx_ui.h"
#include "views/view_host.h"

namespace {


// The hairlines on screen stand at old_x, old_y. A hairline is removed by inverting it again at
// exactly that place, so these two values must change only together with what is drawn.
struct RulerTracking {
    GlxTimer* timer;        // 100 ms, one shot, re-armed by its callback
    GlxDialog* window;      // the tracked window
    int tracking;
    int old_x, old_y;       // the last markers, window pixels
};
// Filled by a press on the corner box and cleared by the release. A null window means no drag is
// running, and drawn tells whether a crosshair is on the screen at cx, cy and still has to be
// inverted away.
struct CornerDrag {
    GlxDialog* window;
    Presentation* pres;
    int left, right, bottom, top;   // the drawing area's edges, window pixels
    int cx, cy;                     // the crosshair drawn, or 0, 0
    int drawn;
};
// Process-wide: the rulers of every window share one pointer tracker and
// one corner drag, and the classes are patched once.
struct RulersModule {
    int inited;
    // The units preference the rulers were last redrawn for; on_units_changed compares against it
    // to skip needless redraws.
    int units_seen;
    RulerTracking track;
    CornerDrag corner;
    EventHandler view_changed[1];
    EventHandler units_changed[1];
    EventHandler focus[1];
};
RulersModule g_rulers{};

// Interned tags are compared by pointer, not by text, so the name has to go through glx_InternTag
// first.
bool is_tag(const GlxDialogItem* it, const char* tag) { return it && it->object.tag == glx_InternTag(tag); }

// Any kind other than VIEW_MASTER gets the editor's settings. The out parameters are filled before
// the null test, so a caller can read them even when the result is null.
ViewSettings* settings_of(GlxDialog* window, Presentation** pres_out = nullptr, int* kind_out = nullptr) {
    Presentation* p = view_WindowPresentation(window);
    int kind = view_KindOf(p, window);
    if (pres_out) *pres_out = p;
    if (kind_out) *kind_out = kind;
    if (!p) return nullptr;
    return qve_ViewSettingsOf(p, kind == VIEW_MASTER ? QVE_VIEW_MASTER : QVE_VIEW_EDITOR);
}

GlxRect window_rect(const GlxDialogItem* it) {
    GlxRect r{};
    if (it) glx_ItemGetWindowRect(it, &r);
    return r;
}

// Runs `draw` with the port of an item open (outside an exposure), then
// shows what it drew.
template <class F> void on_item_port(GlxDialogItem* it, F draw) {
    auto open = glx_ObjectMethod<GLX_M_OPEN_PORT>(&it->object);
    if (!open) return;
    // The current port is remembered before open changes it and is put back last, after the flush,
    // so the caller goes on drawing where it was. The state saved in between keeps a pen set by
    // draw, such as xor_pen's, from leaking into the item's later drawing.
    GlxPort* before = glx_PortCurrent();
    open(it);
    glx_StateSave();
    draw();
    glx_StateRestore();
    glx_DrawFlush();
    glx_PortSetCurrent(before);
}

void hairline(double x0, double y0, double x1, double y1) {
    glx_DrawNewPath();
    glx_DrawMoveTo(x0, y0);
    glx_DrawLineTo(x1, y1);
    glx_DrawStrokePath();
}

void xor_pen() {
    // The pen stays in force until the state is restored, so call this only between a save and a
    // restore, and after all normal drawing is done.
    glx_StateSetLineWidth(0);
    glx_StateSetColor(glx_ColorBlack());
    glx_StateSetFunction(GLX_FN_INVERT);
}

// ---- drawing ------------------------------------------------------------------------

void ruler_draw(GlxDialogItem* it) {
    if (!glx_DialogItemIsActive(it)) return;
    GlxDialog* w = it->dialog;
    ViewSettings* vs = settings_of(w);
    GlxRect r = window_rect(it);
    glx_StateSave();
    glx_DrawClipRect(r.x, r.y, r.w, r.h);
    glx_StateSetColor(glx_ColorWhite());
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
    glx_StateSetColor(glx_ColorBlack());
    glx_StateSetFont(glx_FontDefault());
    glx_StateSetLineWidth(0);
    const bool horizontal = is_tag(it, "E_HR");
    GlxRect area = window_rect(view_Item(w, "E_DR"));
    const RulerUnit* u = view_RulerUnit(view_UnitsPref());
    if (horizontal) glx_DrawRectAlt(r.x, r.y + 1, r.w, r.h - 1);
    else glx_DrawRectAlt(r.x, r.y, r.w - 1, r.h);
    float m[6], inv[6];
    // Without view settings, a unit or a usable matrix the ruler stays a blank framed box; the
    // pointer's hairline below is drawn all the same.
    if (vs && u && view_AreaMatrix(w, m, inv) == 0) {
        const float ox = vs->pointer[0], oy = vs->pointer[1];
        RulerLayout lay;
        if (horizontal) {
            // The matrix gives the origin in pixels from the drawing area's left edge; the last
            // term turns that into pixels from the ruler's left edge. With the origin at area
            // pixel 10, the area at 24 and the ruler at 0, x0 is 34.
            float x0 = m[0] * ox + m[2] * oy + m[4] + float(area.x - r.x);
            // The length of one unit in device pixels: with m[0] at 1.5, m[2] at 0 and a unit of
            // 72 points it is 108. The absolute value keeps it positive when the matrix mirrors
            // the page.
            float b = std::fabs(m[0] * u->unit_pt + m[2] * u->unit_pt);
            view_RulerLayoutCompute(view_UnitsPref(), r.x, r.w, x0, b, r.h, 0, &lay);
            char text[24];
            for (const RulerMark& l : lay.labels) {
                std::snprintf(text, sizeof text, "%d", l.value);
                // Labels start 2 pixels right of their mark, in the upper half of the ruler: a
                // height of 25 puts the text at r.y + 13, above the foot of the ticks.
                glx_DrawMoveTo(l.pos + 2, r.y + 1 + (r.h - 1) / 2);
                glx_DrawShowTextNative(text);
            }
            for (const RulerMark& t : lay.ticks) hairline(t.pos, r.y + 1, t.pos, r.y + 1 + t.value);
        } else {
            // The same sums as for the horizontal ruler, with the matrix's y terms and the ruler's
            // bottom edge, since y runs up.
            float y0 = m[1] * ox + m[3] * oy + m[5] + float(area.y - r.y);
            float b = std::fabs(m[1] * u->unit_pt + m[3] * u->unit_pt);
            view_RulerLayoutCompute(view_UnitsPref(), r.y, r.h, y0, b, r.w, 1, &lay);
            char text[24];
            for (const RulerMark& l : lay.labels) {
                std::snprintf(text, sizeof text, "%d", l.value);
                glx_DrawMoveTo(r.x + 2, l.pos + 2);
                glx_DrawShowTextNative(text);
            }
            const int right = r.x + r.w - 1;
            // Ticks grow leftward from the right edge, the side facing the drawing area; value is
            // the tick's length.
            for (const RulerMark& t : lay.ticks) hairline(right, t.pos, right - t.value, t.pos);
        }
    }
    // The pointer's hairline, when it stands on this ruler.
    const RulerTracking& tr = g_rulers.track;
    // The white fill has wiped the hairline while the tracker still counts it as drawn. It is put
    // back here under the same strict bounds as in view_RulerMarkers; otherwise the next tick
    // would invert a line that is not there and leave it behind.
    if (tr.tracking && tr.window == w) {
        xor_pen();
        if (horizontal && tr.old_x > r.x && tr.old_x < r.x + r.w) hairline(tr.old_x, r.y, tr.old_x, r.y + r.h);
        if (!horizontal && tr.old_y > r.y && tr.old_y < r.y + r.h) hairline(r.x, tr.old_y, r.x + r.w, tr.old_y);
    }
    glx_StateRestore();
}

void corner_draw(GlxDialogItem* it) {
    if (!glx_DialogItemIsActive(it)) return;
    GlxRect r = window_rect(it);
    glx_StateSave();
    glx_StateSetColor(glx_ColorWhite());
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
    glx_StateSetColor(glx_ItemGetColor(it, GLX_ITEM_COLOR_FOREGROUND));
    glx_StateSetLineWidth(0);
    hairline(r.x, r.y, r.x, r.y + r.h - 1);
    hairline(r.x, r.y + r.h - 1, r.x + r.w - 1, r.y + r.h - 1);
    static const char* const kAbbrev[3] = {"in", "cm", "pt"};
    const GlxFont* font = glx_FontDefault();
    glx_StateSetFont(font);
    // The preference indexes the table directly, so it must be 0, 1 or 2.
    const char* a = kAbbrev[view_UnitsPref()];
    glx_DrawMoveTo(r.x + 2, r.y + r.h / 2 - 4);
    glx_DrawShowTextNative(a);
    glx_StateRestore();
}

// ---- pointer hairlines --------------------------------------------------------------

void stop_tracking() {
    RulerTracking& tr = g_rulers.track;
    if (tr.timer) glx_TimerStop(tr.timer);
    // Moving the markers to 0, 0 inverts the old hairlines away and draws no new ones, since 0 is
    // not strictly inside a ruler that begins at 0 or further in. This needs the window, so it
    // comes before the window is cleared.
    if (tr.tracking && tr.window) view_RulerMarkers(tr.window, 0, 0);
    tr.tracking = 0;
    tr.window = nullptr;
}

// Old positions of 0, 0 mean that the first tick has nothing to erase. Hairlines left from earlier
// tracking must be gone by then, which is why on_focus stops the old tracking first.
void start_tracking(GlxDialog* w) {
    RulerTracking& tr = g_rulers.track;
    tr.window = w;
    tr.tracking = 1;
    tr.old_x = tr.old_y = 0;
    if (tr.timer) glx_TimerStart(tr.timer);
}

void pointer_tick(GlxTimer*, void*) {
    RulerTracking& tr = g_rulers.track;
    // Returning without arming the timer ends the chain of ticks, so a tick that arrives after
    // stop_tracking does no harm.
    if (!tr.tracking || !tr.window) return;
    int x = 0, y = 0;
    glx_WindowGetPointer(&tr.window->window, &x, &y);
    view_RulerMarkers(tr.window, x, y);
    if (tr.timer) glx_TimerStart(tr.timer);
}

// ---- mouse --------------------------------------------------------------------------

int ruler_press(GlxDialogItem* it, GlxInputEvent* e) {
    // The press counts as handled even when no guide was added or removed.
    if (e) view_RulerPressAt(it, e->x, e->y, e->button);
    return 1;
}

// Inverts the crosshair at x, y, so one call draws it and a second call with the same point
// removes it. The lines span the edges stored at the press, in window pixels.
void draw_crosshair(GlxDialog* w, int x, int y) {
    CornerDrag& c = g_rulers.corner;
    GlxDialogItem* corner = view_Item(w, "E_BLANK");
    GlxDialogItem* area = view_Item(w, "E_DR");
    if (!corner || !area) return;
    on_item_port(area, [&] {
        glx_StateResetClip();
        xor_pen();
        hairline(c.left, y, c.right, y);
        hairline(x, c.bottom, x, c.top);
    });
}

// The edges themselves count as outside, so a release exactly on the border does not move the
// origin.
bool inside_area(const CornerDrag& c, int x, int y) { return x > c.left && x < c.right && y > c.bottom && y < c.top; }

// Serves press, drag and release of the corner box, told apart by the event's type. The press
// records the area's edges, each drag moves the crosshair, and the release sets the origin.
int corner_mouse(GlxDialogItem* it, GlxInputEvent* e) {
    if (!e || !it) return 0;
    CornerDrag& c = g_rulers.corner;
    GlxRect cr = window_rect(it);
    const int px = e->x + cr.x, py = e->y + cr.y;   // window pixels
    if (e->type == GLX_INPUT_BUTTON_DOWN) {
        GlxDialogItem* area = view_Item(it->dialog, "E_DR");
        // The record is cleared before the area is tested, so a press in a window without a
        // drawing area leaves no drag running and the drags and release after it are ignored.
        c = CornerDrag{};
        if (!area) return 1;
        c.window = it->dialog;
        c.pres = view_WindowPresentation(it->dialog);
        GlxRect a = window_rect(area);
        c.left = a.x;
        c.right = a.x + a.w;
        c.bottom = a.y;
        c.top = a.y + a.h;
        return 1;
    }
    if (!c.window || c.window != it->dialog) return 1;
    // The old crosshair goes first, on drags and on the release alike. Once the pointer leaves the
    // area nothing is drawn in its place, and it comes back when a later drag is inside again.
    if (c.drawn && inside_area(c, c.cx, c.cy)) {
        draw_crosshair(c.window, c.cx, c.cy);
        c.drawn = 0;
    }
    if (e->type == GLX_INPUT_DRAG) {
        if (inside_area(c, px, py)) {
            c.cx = px;
            c.cy = py;
            c.drawn = 1;
            draw_crosshair(c.window, px, py);
        }
        return 1;
    }
    if (e->type == GLX_INPUT_BUTTON_UP) {
        float m[6], inv[6];
        ViewSettings* vs = settings_of(c.window);
        if (inside_area(c, px, py) && vs && view_AreaMatrix(c.window, m, inv) == 0) {
            // The page point under the release becomes the rulers' origin.
            const float x = float(px - c.left), y = float(py - c.bottom);
            // The inverse matrix takes area pixels back to page points. With the area's left edge
            // at 40 and a release at 140, x is 100; inv[0] at 0.5, inv[2] at 0 and inv[4] at 10
            // then give an origin of 60 points.
            vs->pointer[0] = inv[0] * x + inv[2] * y + inv[4];
            vs->pointer[1] = inv[1] * x + inv[3] * y + inv[5];
            view_RulersRedraw(c.window);
        }
        // The drag ends here whether or not the release was inside the area; outside, the old
        // origin stays.
        c = CornerDrag{};
    }
    return 1;
}

// ---- events -------------------------------------------------------------------------

int on_view_changed(EventRecord* e) {
    // A window as subject redraws that window alone. Without one, the presentation in context
    // redraws both its editor and its master rulers, and view_RulersRedraw ignores a window that
    // is null.
    auto* w = static_cast<GlxDialog*>(e->subject);
    auto* p = static_cast<Presentation*>(e->context);
    if (w) view_RulersRedraw(w);
    else if (p) {
        view_RulersRedraw(view_WindowOfKind(p, VIEW_EDITOR));
        view_RulersRedraw(view_WindowOfKind(p, VIEW_MASTER));
    }
    return 1;
}

int on_units_changed(EventRecord*) {
    int u = view_UnitsPref();
    // The preference is process-wide, so a real change redraws the rulers of every open
    // presentation, while an event that leaves the units as they were costs nothing.
    if (u == g_rulers.units_seen) return 1;
    g_rulers.units_seen = u;
    Ll2List* open = pres_OpenList();
    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next) {
        auto* p = static_cast<Presentation*>(n->data);
        view_RulersRedraw(view_WindowOfKind(p, VIEW_EDITOR));
        view_RulersRedraw(view_WindowOfKind(p, VIEW_MASTER));
    }
    return 1;
}

// Tracking stops on every focus event and starts again only when context is non-null and the
// window's rulers are shown. One timer therefore follows at most one window.
int on_focus(EventRecord* e) {
    auto* area = static_cast<GlxDialogItem*>(e->subject);
    stop_tracking();
    if (e->context && area && area->dialog) {
        // The vertical ruler stands for all three items, as view_ShowRulers shows and hides them
        // together.
        GlxDialogItem* vr = view_Item(area->dialog, "E_VR");
        if (vr && glx_ItemIsShown(vr)) start_tracking(area->dialog);
    }
    return 1;
}

void shutdown_rulers(void*) { view_RulersShutdown(); }

// Both methods tell a horizontal ruler from a vertical one by the tag E_HR, so one class can serve
// the two.
void patch_ruler_class(GlxClass* c) {
    glx_ClassSet<GLX_M_DRAW, ruler_draw>(c);
    glx_ClassSetInput<ruler_press>(c, GLX_M_BUTTON_DOWN);
}

void patch_corner_class(GlxClass* c) {
    glx_ClassSet<GLX_M_DRAW, corner_draw>(c);
    glx_ClassSetInput<corner_mouse>(c, GLX_M_BUTTON_DOWN);
    glx_ClassSetInput<corner_mouse>(c, GLX_M_BUTTON_UP);
    glx_ClassSetInput<corner_mouse>(c, GLX_M_DRAG);
}

// Lays the drawing area out around the rulers: shown, the area begins
// after the vertical ruler and ends below the horizontal one; hidden, it
// takes their room.
void layout_area(GlxDialog* w, bool shown) {
    GlxDialogItem* area = view_Item(w, "E_DR");
    GlxDialogItem* hr = view_Item(w, "E_HR");
    GlxDialogItem* vr = view_Item(w, "E_VR");
    if (!area || !hr || !vr) return;
    GlxRect a, h, v;
    glx_ItemGetRect(area, &a);
    glx_ItemGetRect(hr, &h);
    glx_ItemGetRect(vr, &v);
    const int right = a.x + a.w;
    // The new edges come from the rulers' rectangles, not from the area's present left or top, so
    // repeated calls give the same result. With the vertical ruler at x 0 and 24 wide, the area
    // starts at 24 when shown and at 0 when hidden; the right and bottom edges stay put.
    const int left = shown ? v.x + v.w : v.x;
    const int top = shown ? h.y : h.y + h.h;
    GlxRect n = glx_RectMake(left, a.y, right - left, top - a.y);
    // The rectangle is set only when it differs, to spare the area a needless resize. The y is not
    // compared because it is always the old one.
    if (n.x != a.x || n.w != a.w || n.h != a.h) glx_ItemSetRect(area, &n);
}

}  // namespace

void view_RulersInit(GlxDialog* main_window) {
    // The classes of every window's rulers get the methods (setting them
    // again changes nothing): a main window built anew has classes of its
    // own.
    GlxDialogItem* hr = view_Item(main_window, "E_HR");
    GlxDialogItem* corner = view_Item(main_window, "E_BLANK");
    if (hr) patch_ruler_class(glx_ObjectClassOf(&hr->object));
    if (corner) patch_corner_class(glx_ObjectClassOf(&corner->object));
    // The rest is done once. If either item is missing, inited stays 0 and a later call with a
    // complete window can still finish the setup.
    if (g_rulers.inited || !hr || !corner) return;
    g_rulers.inited = 1;
    g_rulers.track.timer = glx_TimerCreate();
    // The interval is 0 seconds plus 100000000 nanoseconds. The timer does not start here;
    // start_tracking does that.
    if (g_rulers.track.timer) glx_TimerInit(g_rulers.track.timer, 0, 100000000, false, pointer_tick, nullptr);
    g_rulers.units_seen = view_UnitsPref();
    g_rulers.view_changed[0] = EventHandler{0, 0, 25, 0, nullptr, nullptr};
    g_rulers.units_changed[0] = EventHandler{0, 0, 23, 0, nullptr, nullptr};
    g_rulers.focus[0] = EventHandler{0, 0, 32, 0, nullptr, nullptr};
    evt_register(g_rulers.view_changed, 1, on_view_changed);
    evt_register(g_rulers.units_changed, 1, on_units_changed);
    evt_register(g_rulers.focus, 1, on_focus);
    exit_register(shutdown_rulers, nullptr);
}

// The handlers are unregistered and the timer destroyed before the record holding them is cleared.
// Clearing also resets inited, so view_RulersInit can set everything up again, and a second
// shutdown returns at once.
void view_RulersShutdown() {
    if (!g_rulers.inited) return;
    evt_unregister(g_rulers.view_changed, 1);
    evt_unregister(g_rulers.units_changed, 1);
    evt_unregister(g_rulers.focus, 1);
    glx_TimerDestroy(g_rulers.track.timer);
    g_rulers = RulersModule{};
}

// Gives the address of the stored setting itself, so a caller can change it as well as read it;
// view_ShowRulers then brings the window into line.
int* view_RulersWord(Presentation* pres, int kind) {
    if (kind != VIEW_EDITOR && kind != VIEW_MASTER) return nullptr;
    ViewSettings* vs = qve_ViewSettingsOf(pres, kind == VIEW_MASTER ? QVE_VIEW_MASTER : QVE_VIEW_EDITOR);
    return vs ? &vs->rulers_shown : nullptr;
}

void view_ShowRulers(GlxDialog* w) {
    Presentation* p = view_WindowPresentation(w);
    if (!w || !p) return;
    int kind = view_KindOf(p, w);
    int* word = view_RulersWord(p, kind == VIEW_MASTER ? VIEW_MASTER : VIEW_EDITOR);
    const bool shown = word && *word;
    // The hairlines must be erased while the rulers are still active, because view_RulerMarkers
    // draws nothing on inactive ones. That is why this comes before the items are hidden.
    if (!shown && g_rulers.track.tracking && g_rulers.track.window == w) stop_tracking();
    for (const char* tag : {"E_HR", "E_VR", "E_BLANK"})
        if (GlxDialogItem* it = view_Item(w, tag)) {
            if (shown) {
                glx_ItemShow(it);
                glx_ItemEnable(it);
            } else {
                glx_ItemHide(it);
                glx_ItemDisable(it);
            }
        }
    if (shown) start_tracking(w);
    layout_area(w, shown);
}

void view_RulersRedraw(GlxDialog* w) {
    if (!w) return;
    for (const char* tag : {"E_VR", "E_HR", "E_BLANK"})
        if (GlxDialogItem* it = view_Item(w, tag))
            if (glx_DialogItemIsActive(it)) glx_ItemInvalidate(it);
}

// Button 0 adds a guide at the pressed point and button 1 removes one near it. Returns 1 only when
// the guide call succeeded; 0 also covers other buttons, a missing drawing and a cleared lowest
// bit in guide_flags.
int view_RulerPressAt(GlxDialogItem* ruler, int dx, int dy, int button) {
    if (!ruler) return 0;
    Presentation* p = nullptr;
    int kind = 0;
    ViewSettings* vs = settings_of(ruler->dialog, &p, &kind);
    Scene* s = view_EditedScene(p);
    if (!vs || !s || !s->drawing || !(vs->guide_flags & 0x1)) return 0;
    if (button != 0 && button != 1) return 0;
    // The point in the drawing area's device pixels.
    GlxRect rr = window_rect(ruler), ar = window_rect(view_Item(ruler->dialog, "E_DR"));
    // From the ruler's own coordinates through window pixels to the area's: a press at 104 on a
    // ruler at 20, with the area at 24, gives 100.
    const float x = float(dx + rr.x - ar.x), y = float(dy + rr.y - ar.y);
    float m[6], i[6];
    if (view_AreaMatrix(ruler->dialog, m, i) != 0) return 0;
    if (is_tag(ruler, "E_HR")) {
        // Guides are kept in page points and do not depend on the rulers' origin, so dragging the
        // origin leaves them where they are. A horizontal ruler fixes an x and so makes a vertical
        // guide.
        float px = i[0] * x + i[2] * y + i[4];
        if (button == 0) return ve_AddVerticalGuide(s->drawing, px) == 0 ? 1 : 0;
        return ve_RemoveVerticalGuideNear(s->drawing, px) == 0 ? 1 : 0;
    }
    float py = i[1] * x + i[3] * y + i[5];
    if (button == 0) return ve_AddHorizontalGuide(s->drawing, py) == 0 ? 1 : 0;
    return ve_RemoveHorizontalGuideNear(s->drawing, py) == 0 ? 1 : 0;
}

// Each ruler inverts the old hairline, which removes it, and then the new one. A pointer that has
// not moved inverts the same line twice, so the picture is unchanged.
void view_RulerMarkers(GlxDialog* w, int x, int y) {
    RulerTracking& tr = g_rulers.track;
    GlxDialogItem* hr = view_Item(w, "E_HR");
    GlxDialogItem* vr = view_Item(w, "E_VR");
    if (!hr || !vr || !glx_DialogItemIsActive(hr) || !glx_DialogItemIsActive(vr)) {
        // The position is recorded even though nothing is drawn: if the rulers become active while
        // tracking runs, ruler_draw puts the hairline at this place and the next tick removes it
        // there.
        tr.old_x = x;
        tr.old_y = y;
        return;
    }
    GlxRect h = window_rect(hr), v = window_rect(vr);
    const int ox = tr.old_x, oy = tr.old_y;
    on_item_port(hr, [&] {
        xor_pen();
        if (ox > h.x && ox < h.x + h.w) hairline(ox, h.y, ox, h.y + 24);
        if (x > h.x && x < h.x + h.w) hairline(x, h.y, x, h.y + 24);
    });
    on_item_port(vr, [&] {
        xor_pen();
        if (oy > v.y && oy < v.y + v.h) hairline(v.x, oy, v.x + 24, oy);
        if (y > v.y && y < v.y + v.h) hairline(v.x, y, v.x + 24, y);
    });
    tr.old_x = x;
    tr.old_y = y;
}

// Call this while the window still exists, since stopping the tracking draws on its rulers. The
// corner drag is dropped without erasing its crosshair.
void view_RulersForget(GlxDialog* w) {
    if (g_rulers.track.window == w) stop_tracking();
    if (g_rulers.corner.window == w) g_rulers.corner = CornerDrag{};
}

GlxDialog* view_RulerTrackedWindow() { return g_rulers.track.tracking ? g_rulers.track.window : nullptr; }
