// show_change.cpp - how the show moves from one scene to the next: a
// request becomes a change after 25 ms; the change runs the leaving
// action and the end-of-list rules (stay, wrap, count cycles, end); the
// transition draws the new scene once into an off-screen view and plays
// the old scene's erase effect and the new scene's draw effect in 60 steps
// of 25 ms; the after-change step runs the arrival action, passes through
// scenes whose slide time is 0, and starts the countdown of automatic play.
//
// A scene with slide time 0 that is the last one in the direction of travel
// is where the pass-through stops: it is shown and stays (the request would
// otherwise name the same scene again every 25 ms and run its actions each
// time).
#include <cstdio>

#include "drawing/dev_device.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "kit/glx_mem.h"
#include "text/txt_record.h"
#include "show/show_state.h"

namespace {
const ShowAppHooks* hooks() { return show_AppHooks(); }

void arm(ShowState* s, int timer, int ms) { s->clock->arm(s, timer, ms); }
void stop(ShowState* s, int timer) { s->clock->stop(s, timer); }

int scene_before(Presentation* p, Scene* a, Scene* b) {
    // Whether a stands before b in the list.
    for (Scene* x = pres_FirstScene(p); x; x = pres_NextScene(p, x)) {
        if (x == b) return 0;
        if (x == a) return 1;
    }
    return 0;
}

void viewer_text(ShowState* s, const GlxChar* text) {
    if (hooks()->viewer_status_text) hooks()->viewer_status_text(s->presentation, text);
}
void viewer_progress(ShowState* s, int percent) {
    if (hooks()->viewer_status_progress) hooks()->viewer_status_progress(s->presentation, percent);
}

void show_progress_text(ShowState* s, double seconds) {
    GlxChar* format = hooks()->string ? hooks()->string("SS_SHOW_PROGRESS") : nullptr;
    char* f = format ? glx_StringTryToNative(format) : nullptr;
    char buf[256];
    std::snprintf(buf, sizeof buf, f && *f ? f : "%.1f", seconds);
    glx_MemFree(f);
    glx_StringFree(format);
    GlxChar* t = glx_StringTryFromNative(buf);
    viewer_text(s, t);
    glx_StringFree(t);
}

int window_showing(ShowState* s) { return s->windowOpen || (s->pluginMode && !s->pluginDetached); }

// Copies viewA's picture onto the window.
void show_picture(ShowState* s) {
    if (!s->windowView || !s->windowView->device || !s->viewA) return;
    DrawDevice* prev = dev_Current();
    dev_SetCurrent(s->windowView->device);
    show_PaintDraw(nullptr, dev_Image(s->viewA->device));
    dev_SetCurrent(prev);
}
}  // namespace

LinkRecord* show_SceneAction(Scene* scene) {
    return scene && scene->scene_object ? ob_HostData(scene->scene_object) : nullptr;
}

// ---- views of the scenes ----------------------------------------------------------------

static void attach(Scene* scene, DrawView* view) {
    if (!scene || !view) return;
    if (scene->drawing) ve_AttachView(scene->drawing, view);
    if (scene->master_drawing) ve_AttachView(scene->master_drawing, view);
}

static void detach(Scene* scene, DrawView* view) {
    if (!scene || !view) return;
    if (scene->drawing) ve_DetachView(scene->drawing, view);
    if (scene->master_drawing) ve_DetachView(scene->master_drawing, view);
}

static ShowBinding* binding_of(ShowState* s, DrawView* view) {
    for (ShowBinding& b : s->bound)
        if (b.view == view) return &b;
    return nullptr;
}

void show_BindView(ShowState* s, DrawView* view, Scene* scene) {
    if (!view) return;
    ShowBinding* b = binding_of(s, view);
    if (!b) {
        // A new view takes a free slot; there are as many slots as views.
        b = binding_of(s, nullptr);
        if (!b) return;
        b->view = view;
        b->scene = nullptr;
    }
    if (b->scene != scene) detach(b->scene, view);
    b->scene = scene;
    attach(scene, view);
    if (!scene) b->view = nullptr;
}

void show_UnbindViews(ShowState* s) {
    for (ShowBinding& b : s->bound) {
        detach(b.scene, b.view);
        b = ShowBinding{};
    }
}

void show_SetOther(ShowState* s, Scene* scene) {
    if (scene == s->other && (s->flags & SHOW_OTHER_READY)) return;
    s->other = scene;
    show_BindView(s, s->viewB, scene);
    s->flags &= ~SHOW_OTHER_READY;
}

static bool uses(ShowState* s, Scene* scene) {
    return scene && (scene == s->current || scene == s->other || scene == s->target || scene == s->bound[0].scene ||
                     scene == s->bound[1].scene);
}

void show_SceneRemoved(ShowState* s, Presentation* p, Scene* scene) {
    if (!scene || !p || p != s->presentation || !uses(s, scene)) return;
    if (scene == s->current) {
        // While it is being removed the scene still stands in the list.
        s->successor = pres_NextScene(p, scene);
        if (!s->successor) s->successor = pres_PrevScene(p, scene);
    }
    if (s->removalCheck == s->generation) return;
    s->removalCheck = s->generation;
    GlxEvent* e = glx_EventCreate();
    glx_EventSetHandler(e, [](GlxEvent* ev) {
        ShowState* st = show_State();
        int32_t generation = int32_t(reinterpret_cast<intptr_t>(glx_EventGetData(ev)));
        if (st->removalCheck != generation || st->generation != generation) return 1;
        st->removalCheck = 0;
        Presentation* pres = st->presentation;
        for (Scene* x : {st->target, st->other, st->bound[0].scene, st->bound[1].scene, st->current})
            if (pres && x && st->presentation == pres && uses(st, x) && !pres_SceneIsHeld(x, pres))
                show_SceneGone(st, pres, x);
        return 1;
    });
    glx_EventSetData(e, reinterpret_cast<void*>(intptr_t(s->generation)));
    glx_EventPost(e);
}

void show_SceneGone(ShowState* s, Presentation* p, Scene* scene) {
    if (!scene || !p || p != s->presentation) return;
    for (ShowBinding& b : s->bound)
        if (b.scene == scene) {
            detach(scene, b.view);
            b.scene = nullptr;
        }
    if (s->target == scene) s->target = nullptr;
    if (s->other == scene) {
        s->other = nullptr;
        s->flags &= ~SHOW_OTHER_READY;
    }
    if (s->current != scene) return;
    Scene* next = s->successor;
    s->successor = nullptr;
    if (!next || next == scene || !pres_SceneIsHeld(next, p)) next = pres_FirstScene(p);
    if (next == scene) next = nullptr;
    show_CursorOff(s);
    s->pressed = nullptr;
    s->current = next;
    if (!next) {
        show_Stop(s);
        return;
    }
    show_BindView(s, s->viewA, next);
    if (s->viewA && show_DrawSceneInto(s, next, s->viewA, QVE_DRAW_ALL | QVE_DRAW_PLAIN) == 0 && window_showing(s))
        show_picture(s);
    show_UpdateGoToLabel(s);
}

int show_DrawSceneInto(ShowState* s, Scene* scene, DrawView* view, int flags) {
    if (!scene || !view || !s->presentation) return -1;
    if (qve_EnsureSceneDrawing(s->presentation, scene) != 0) return -1;
    // A drawing read just now lists the views attached to its scene.
    if (ShowBinding* b = binding_of(s, view); b && b->scene == scene) attach(scene, view);
    // The empty placeholders ("Click to add title") belong to the editor,
    // not to the audience: hidden while the show draws.
    DrawObject* hidden[3] = {nullptr, nullptr, nullptr};
    int n = 0;
    for (TextRecord* t : {scene->title, scene->subtitle, scene->footer}) {
        if (!t || t->length > 1 || !scene->drawing) continue;
        DrawObject* o = pres_FindTextObject(scene->drawing, t);
        if (o && !(o->flags & OB_HIDDEN)) {
            o->flags |= OB_HIDDEN;
            hidden[n++] = o;
        }
    }
    // So are the prompts of other empty texts (a table's empty cells, a
    // bullet chart's first bullet): texts draw as they print.
    const int text_flag = ob_SetTextDrawFlag(1);
    DrawDevice* prev = dev_Current();
    int r = qve_DrawScene(scene, s->presentation->style, flags, view, 0);
    dev_SetCurrent(prev);
    ob_SetTextDrawFlag(text_flag);
    for (int i = 0; i < n; i++) hidden[i]->flags &= ~OB_HIDDEN;
    return r == 0 ? 0 : -1;
}

static void swap_scenes(ShowState* s) {
    // The link under the pointer belonged to the scene that goes: its
    // description and the link cursor go with it (the next motion finds
    // the new scene's link).
    show_CursorOff(s);
    Scene* c = s->current;
    s->current = s->other;
    s->other = c;
    DrawView* v = s->viewA;
    s->viewA = s->viewB;
    s->viewB = v;
    s->flags |= SHOW_OTHER_READY;
}

// ---- requests ---------------------------------------------------------------------------------

void show_GoTo(ShowState* s, Scene* scene, int direction) {
    if (!s->presentation || !window_showing(s)) return;
    s->flags &= ~SHOW_STARTING;
    s->direction = direction ? 1 : 0;
    stop(s, SHOW_T_COUNTDOWN);
    s->target = scene;
    arm(s, SHOW_T_CHANGE, SHOW_TICK_MS);
}

void show_First(ShowState* s) { show_GoTo(s, pres_FirstScene(s->presentation), 1); }
void show_Previous(ShowState* s) { show_GoTo(s, pres_PrevScene(s->presentation, s->current), 1); }
void show_Next(ShowState* s) { show_GoTo(s, pres_NextScene(s->presentation, s->current), 0); }
void show_Last(ShowState* s) { show_GoTo(s, pres_LastScene(s->presentation), 0); }
void show_Back(ShowState* s) { show_GoToScene(s, s->other); }
void show_GoToScene(ShowState* s, Scene* scene) {
    if (!scene || !s->presentation) return;
    show_GoTo(s, scene, scene_before(s->presentation, scene, s->current));
}
void show_GoToNumber(ShowState* s, int number) {
    if (s->presentation) show_GoToScene(s, pres_SceneByNumber(s->presentation, number));
}

// ---- the change ----------------------------------------------------------------------------------

void show_ChangeTo(ShowState* s) {
    Presentation* p = s->presentation;
    if (!p) return;
    int wasAuto = s->autoRunning;
    Scene* target = s->target;
    // Leaving action.
    if (s->current && !s->current->object_action) {
        LinkRecord* link = show_SceneAction(s->current);
        if (link && !show_LinkUsesInArg(link)) {
            target = show_DoAction(s, link, target, SHOW_BY_SHOW);
            if (s->presentation != p) return;   // the action ended or replaced the show
            if (s->flags & SHOW_STARTING) return;
        }
    }
    if (wasAuto && !s->autoRunning) return;
    if (!target) {
        if (s->autoRunning) {
            auto wrap = [&] { return s->direction ? pres_LastScene(p) : pres_FirstScene(p); };
            if (show_Continuous(p)) target = wrap();
            else if (s->cyclesLeft > 0 && --s->cyclesLeft > 0) target = wrap();
            if (!target) return;
        } else {
            if (!s->current || s->current->slide_time != 0) return;
            Scene* x = s->current;
            do x = s->direction ? pres_NextScene(p, x) : pres_PrevScene(p, x);
            while (x && x->slide_time == 0);
            if (!x) {
                show_Stop(s);
                return;
            }
            target = x;
        }
    }
    show_SetOther(s, target);
    show_BeginTransition(s);
    if (!s->current) show_Stop(s);
}

int show_BeginTransition(ShowState* s) {
    s->effect = ShowEffectState{};
    s->effect.steps = SHOW_STEPS;
    s->effect.generation = s->generation;
    stop(s, SHOW_T_EFFECT);
    if (s->other && s->other->slide_time == 0) {
        // Passed through: drawn off screen, never shown.
        s->effect.busy = 1;
        if (!(s->flags & SHOW_OTHER_READY) && show_DrawSceneInto(s, s->other, s->viewB, QVE_DRAW_ALL | QVE_DRAW_PLAIN) != 0) {
            s->effect.busy = 0;
            return -1;
        }
        swap_scenes(s);
        s->effect.busy = 0;
        arm(s, SHOW_T_AFTER, SHOW_TICK_MS);
        return 0;
    }
    if (!s->windowView) return -1;
    s->flags |= SHOW_PREPARING;
    s->effect.erase = s->current ? show_EffectTable(&s->tables, int32_t(s->current->erase_effect)) : nullptr;
    if (s->other) {
        s->effect.busy = 1;
        if (!(s->flags & SHOW_OTHER_READY) && show_DrawSceneInto(s, s->other, s->viewB, QVE_DRAW_ALL | QVE_DRAW_PLAIN) != 0) {
            // The window repaints its old scene again.
            s->effect.busy = 0;
            s->flags &= ~SHOW_PREPARING;
            return -1;
        }
        swap_scenes(s);
        show_UpdateGoToLabel(s);
        s->effect.picture = s->viewA ? dev_Image(s->viewA->device) : nullptr;
        s->effect.draw = show_EffectTable(&s->tables, int32_t(s->current->draw_effect));
        s->effect.busy = 0;
    }
    s->flags &= ~SHOW_PREPARING;
    s->effect.running = 1;
    arm(s, SHOW_T_EFFECT, SHOW_TICK_MS);
    return 0;
}

void show_EffectTick(ShowState* s) {
    ShowEffectState* e = &s->effect;
    if (!e->running || e->generation != s->generation || !s->presentation) {
        e->running = 0;
        return;
    }
    // Stand-alone or detached, the effect plays in the show window: closed
    // or iconified, it stops there.
    if ((!s->pluginMode || s->pluginDetached) && !s->windowOpen) {
        e->running = 0;
        return;
    }
    DrawDevice* prev = dev_Current();
    if (e->erase) {
        dev_SetCurrent(s->windowView->device);
        show_PaintErase(&e->erase->steps[SHOW_STEPS - e->steps]);
        dev_SetCurrent(prev);
        if (--e->steps == 0) {
            e->erase = nullptr;
            if (e->draw || e->busy) e->steps = SHOW_STEPS;
        }
        arm(s, SHOW_T_EFFECT, SHOW_TICK_MS);
        return;
    }
    if (e->busy) {
        arm(s, SHOW_T_EFFECT, SHOW_TICK_MS);
        return;
    }
    if (!e->picture) {
        e->running = 0;
        arm(s, SHOW_T_AFTER, SHOW_TICK_MS);
        return;
    }
    const ShowEffectStep* step = nullptr;
    if (e->draw && e->steps > 0) {
        step = &e->draw->steps[SHOW_STEPS - e->steps];
        e->steps--;
    } else {
        e->steps = 0;
    }
    dev_SetCurrent(s->windowView->device);
    show_PaintDraw(step, e->picture);
    dev_SetCurrent(prev);
    if (e->steps == 0) e->picture = nullptr;
    arm(s, SHOW_T_EFFECT, SHOW_TICK_MS);
}

void show_AfterChange(ShowState* s) {
    Presentation* p = s->presentation;
    if (!p || !s->current) return;
    Scene* following = s->direction ? pres_PrevScene(p, s->current) : pres_NextScene(p, s->current);
    int atEnd = following == nullptr;
    if (!following) following = s->current;
    Scene* target = following;
    int changed = 0;
    Scene* here = s->current;
    if (here->object_action) {
        LinkRecord* link = show_SceneAction(here);
        if (link) {
            if (show_LinkUsesInArg(link)) {
                show_ShowPanel(s);
            } else {
                target = show_DoAction(s, link, following, SHOW_BY_SHOW);
                if (s->presentation != p || s->current != here) return;
                changed = target != following;
            }
            if (s->flags & SHOW_STARTING) return;
        }
    }
    if (s->autoRunning && here->slide_time != 0 && !changed) show_AutoStart(s, int32_t(here->slide_time));
    if (here->slide_time == 0 || changed) {
        if (!changed && atEnd) {
            // The last scene of the way is passed through by nothing: it
            // stays, and the counter names it (the passes before it did
            // not touch the counter).
            show_picture(s);
            show_UpdateGoToLabel(s);
            return;
        }
        show_GoTo(s, target, s->direction);
    }
}

// ---- automatic play ---------------------------------------------------------------------------------

int32_t show_FirstTick(int32_t t) {
    if (t < 750) return t;
    return t % SHOW_COUNT_TICK_MS ? SHOW_COUNT_TICK_MS + t % SHOW_COUNT_TICK_MS : SHOW_COUNT_TICK_MS;
}

void show_AutoStart(ShowState* s, int32_t t) {
    if (t <= 0) return;
    s->autoTotal = t;
    s->autoElapsed = 0;
    s->autoTick = show_FirstTick(t);
    arm(s, SHOW_T_COUNTDOWN, s->autoTick);
    show_progress_text(s, t / 1000.0);
    viewer_progress(s, 100);
}

void show_AutoTick(ShowState* s) {
    if (!s->presentation) return;
    if (s->autoElapsed >= s->autoTotal) {
        show_Next(s);
        return;
    }
    s->autoElapsed += s->autoTick;
    int32_t left = s->autoTotal - s->autoElapsed;
    if (left < 0) left = 0;
    show_progress_text(s, left / 1000.0);
    viewer_progress(s, s->autoTotal ? int(int64_t(left) * 100 / s->autoTotal) : 0);
    if (s->clock->nested && s->clock->nested(s)) return;   // stops where it stands
    if (s->autoElapsed < s->autoTotal) {
        s->autoTick = SHOW_COUNT_TICK_MS;
        arm(s, SHOW_T_COUNTDOWN, s->autoTick);
    } else {
        show_Next(s);
    }
}

void show_AutoStop(ShowState* s) {
    stop(s, SHOW_T_COUNTDOWN);
    viewer_progress(s, 0);
    if (hooks()->viewer_status_revert) hooks()->viewer_status_revert(s->presentation, 0);
}

void show_SetAutomatic(ShowState* s, int on) {
    if (!s->presentation) {
        if (s->autoRunning) stop(s, SHOW_T_COUNTDOWN);
        s->autoRunning = 0;
        return;
    }
    const char* text = nullptr;
    if (on || show_Automatic(s->presentation)) {
        s->autoRunning = on ? 1 : 0;
        if (on) {
            show_SetStopGo(s, 1);
            text = "GO_STRING";
        } else {
            show_AutoStop(s);
            show_SetStopGo(s, 2);
            text = "STOP_STRING";
        }
    } else {
        show_SetStopGo(s, 0);
        show_AutoStop(s);
        if (s->autoRunning) text = "STOP_STRING";
        s->autoRunning = 0;
    }
    if (text) {
        ShowPanel* panel = s->panel;
        const GlxChar* t = panel ? (text[0] == 'G' ? panel->goString : panel->stopString) : nullptr;
        GlxChar* own = !t && hooks()->string ? hooks()->string(text) : nullptr;
        viewer_text(s, t ? t : own);
        glx_StringFree(own);
    }
    if (hooks()->flush) hooks()->flush();
    if (text && hooks()->viewer_status_revert) hooks()->viewer_status_revert(s->presentation, 4);
}

int show_BuildEffectTables(ShowState* s) {
    if (!s->windowView || !s->windowView->device) return -1;
    return show_BuildTables(&s->tables, s->windowView->device->width, s->windowView->device->height, s->mode);
}
