// qve_view.h - drawing views of a scene: the scene's drawing with its
// placeholder texts and background rectangle, the master drawings, the
// DrawView of a drawing area with its matrices, zoom, fit and scroll, page
// geometry, drawing a scene into a view, grid and guide settings, and the
// editor's action labels.
//
// The per-presentation view settings of the editor and master views live
// in a ViewSettings record that the editor keeps for each presentation
// (qve_ViewSettingsOf); it is freed when the presentation is destroyed.
#pragma once
#include "editor/ve_records.h"

struct Presentation;
struct Scene;
struct SceneChart;
struct Style;
struct TextRecord;
struct GlxDialogItem;

enum { QVE_VIEW_EDITOR = 2, QVE_VIEW_MASTER = 4 };

// Draw flags of qve_DrawScene.
enum : int32_t {
    QVE_DRAW_HANDLES = 0x1, QVE_DRAW_KEEP_CLIP = 0x2, QVE_DRAW_GRID = 0x4, QVE_DRAW_ALL = 0x8,
    QVE_DRAW_FRAME = 0x10, QVE_DRAW_PLAIN = 0x20, QVE_DRAW_HIDDEN = 0x40,
};

// Layer bits of a scene used by the views.
enum : uint32_t { QVE_LAYER_VIEW_CHANGED = 0x4, QVE_LAYER_SCROLLED = 0x8 };

// One view kind's settings of a presentation (editor or master view).
struct ViewSettings {
    float pointer[2];           // pointer position in page points (rulers)
    float visible_grid;         // visible grid spacing
    float snap_grid;            // snap grid spacing
    int32_t grid_flags;         // bit 0 show, bit 1 snap
    int32_t guide_flags;        // bit 0 show, bit 1 snap, bit 2 lock
    int32_t rulers_shown;       // 0 hidden; the toggle inverts every bit
    DrawView view;              // owns its device
    GlxDialogItem* item;        // the window item the view's device is on
    int32_t zoom_fixed;         // 0: the view fits its window (Fit), and is fitted
                                // again when the window or the page changes size
};
struct PresentationViews {
    Presentation* pres;
    int32_t master_mode;        // the master view is shown
    int32_t editor_active;
    ViewSettings editor;
    ViewSettings master;
};
// The view settings of a presentation, made on first use; null for null
// or when memory runs out.
PresentationViews* qve_ViewsOf(Presentation* pres);
ViewSettings* qve_ViewSettingsOf(Presentation* pres, int kind);
// Forgets a presentation's settings (destroying the views' devices).
void qve_ViewsForget(Presentation* pres);

// ---- scene drawings ---------------------------------------------------------
int qve_EnsureSceneDrawing(Presentation* pres, Scene* scene);
int qve_SetDrawingPageClip(Vrect* drawing, float width, float height);
DrawObject* qve_NewPlaceholderText(Vrect* drawing, TextRecord* text, const float origin[2], float width,
                                   float height);
int qve_NewPlaceholderTexts(Presentation* pres, Scene* scene, float page_width, float page_height);
DrawObject* qve_NewBackgroundRect(float x0, float y0, float x1, float y1);
int qve_EnsureSceneBackground(Presentation* pres, Scene* scene);
int qve_BuildMasterDrawing(Scene* master, float left, float right, float top, float bottom, float width,
                           float height);
int qve_BuildTitleMasterDrawing(Scene* master, float left, float right, float top, float bottom, float width,
                                float height);
// The build of a new style sheet's scene master (title 0) or title master
// (title 1) for a page, as the presentation model asks for it.
int qve_BuildMasterForPage(Scene* master, int title, const struct PageLayout* page);
int qve_ShowGhostTexts(Scene* scene, int repaint);
int qve_HideGhostTexts(Scene* scene, int repaint);
int qve_DetachPresentationDrawings(Presentation* pres);
Vrect* qve_CurrentDrawing();
int qve_ClearSceneSelection(Scene* scene);
int qve_LeaveSceneEditing(Scene* scene);
// Hands an action-label tag ("QVE_EDIT", "QVE_GROUP", ...) to the label
// display; the last tag shown is kept for tests (qve_LastActionLabel).
void qve_ShowActionLabel(const char* tag);
const char* qve_LastActionLabel();
// Where action labels go (the view windows install one); null: nowhere.
void qve_SetActionLabelSink(void (*sink)(Presentation* pres, int view_kind, const char* tag));

// ---- bullet-chart objects of a scene ---------------------------------------------
DrawObject* qve_NewBulletChart(SceneChart* chart, Scene* scene);
int qve_InsertBulletChart(SceneChart* chart, Scene* scene);
int qve_RemoveBulletChart(SceneChart* chart, Scene* scene);

// ---- views ----------------------------------------------------------------------
// A view on a window item (window-item device at the screen depth).
DrawView* qve_NewDrawView(GlxDialogItem* item, int uniform, float margin_x, float margin_y);
// A view on a device the caller made (an off-screen image, a print port);
// the view owns the device from now on.  Page size from the arguments.
DrawView* qve_NewDrawViewOnDevice(DrawDevice* device, float page_width, float page_height, int uniform,
                                  float margin_x, float margin_y);
// Destroys the view's device and frees the view.
void qve_DrawViewFree(DrawView* view);
// Recomputes matrix and inverse from base and the margins.
int qve_ViewRecompute(DrawView* view);
int qve_ViewDestroyDevice(Scene* scene, DrawView* view);
// Puts a view made on a window item (qve_NewDrawView; its record is freed
// here) into a view kind's settings in place of the one before, whose
// device is destroyed.  A view kind shown before keeps its zoom and its
// scroll, so the user's magnification stays while another view had the
// area; one never shown stays as made (fitted).
void qve_ViewSettingsTakeView(Presentation* pres, ViewSettings* vs, DrawView* view, GlxDialogItem* item);
int qve_AttachEditorView(Presentation* pres, GlxDialogItem* item);
int qve_CentrePageInView(DrawView* view, Presentation* pres, GlxDialogItem* item);
int qve_FitViewToWindow(int kind, Presentation* pres);
int qve_SetViewZoom(int kind, Presentation* pres, float zoom, const float* centre);
float qve_GetViewZoom(int kind, Presentation* pres);
int qve_GetViewScale(int kind, Presentation* pres, float* scale, float* margin_x, float* margin_y);
int qve_ScrollView(int kind, Presentation* pres, float margin_x, float margin_y);
int qve_SetPageGeometry(Presentation* pres, float width, float height, float top, float bottom, float left,
                        float right);
int qve_DrawScene(Scene* scene, Style* style, int flags, DrawView* view, float grid);
int qve_DrawGridDots(DrawView* view, float x_spacing, float y_spacing);
int qve_SetPointerPosition(Presentation* pres, int x, int y, int kind);
int qve_SetGridOptions(Presentation* pres, float snap, float visible, int flags);
int qve_SetGuideOptions(Presentation* pres, int flags);
// Device handlers of the editor view.
int qve_DrawViewPaint(DrawDevice* device, void* drawing, int flag);
// The client callback of every drawing view made on a window item: the
// item gained (1) or lost (0) the focus.  Gaining it sets the caret of
// the text edited in the same window again; either way event category 32
// goes out with the item as subject and the state as context (the rulers
// follow the focused window).
void qve_DrawViewFocus(DrawDevice* device, int state);
void qve_DrawViewResized(DrawDevice* device, void* drawing);
