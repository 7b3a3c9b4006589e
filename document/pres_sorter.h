// pres_sorter.h - the sorter's view of a scene's thumbnail.
//
// A scene whose thumbnail is drawn gets a view of the sorter's
// (Scene::sorter_view), attached to the scene's own drawing and its master
// drawing, so that every repaint of either marks the thumbnail stale and
// redraws the sorter.  The sorter (views/) registers the two services; the
// document layer makes the view when it draws a thumbnail and drops it
// with the image it was made for and with the scene.
#pragma once

struct Presentation;
struct Scene;

struct PresSorterHooks {
    // Makes the scene's view; null when it cannot be made.
    void* (*view_new)(Presentation* pres, Scene* scene);
    // Detaches the view from every drawing and frees it.
    void  (*view_drop)(Scene* scene, void* view);
};
static_assert(sizeof(PresSorterHooks) == 2 * sizeof(void*), "PresSorterHooks slots");

void pres_SetSorterHooks(const PresSorterHooks* hooks);   // null: no views
const PresSorterHooks* pres_SorterHooks();
// The scene's sorter view detached from its drawings and freed; nothing
// without one.
void pres_SceneSorterViewDrop(Scene* s);
