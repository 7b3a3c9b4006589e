// pres_hooks.h - services that the presentation model borrows from other
// subsystems, reached through tables of function pointers.
//
// The model and its files live below the drawing, chart and shell code in
// the build order, yet scene records hold drawings, charts hold datasheets
// and graphs, and the open and save roads talk to the user.  Each of those
// subsystems fills one table at its start-up and hands it over with the
// matching pres_Set...Hooks call; the table is copied.  Every slot is
// optional: the fallback of an empty slot is written beside it.  A slot
// that a file needs but nobody registered makes the coder fail with
// PRES_ERR_NO_CODER (and pres_LastError() names what was missing), so a
// save never writes a file that cannot be read back, and a load of such a
// file fails with the open notice instead of guessing.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kit/glx_string.h"
#include "kit/glx_tag.h"
#include "core/qxdr.h"

struct Vrect;
struct DrawObject;
struct Datasheet;
struct ChartGraph;
struct TableChart;
struct GlxImage;
struct pmap;
struct Scene;
struct SceneChart;
struct Presentation;
struct TextRecord;
struct Ll2List;

// Status of a coder that needs a serialiser nobody registered.
enum { PRES_ERR_NO_CODER = QXDR_ERR_NO_HOOK };

// ---- drawing objects and Vrects (the drawing subsystem) -----------------
struct PresDrawingHooks {
    // Code a drawing as a shared reference (vr_QxdrRef).  Empty: only null
    // drawings can be written or read.
    int  (*vrect_qxdr_ref)(QxdrStream* s, Vrect** drawing);
    // Code a drawing object as a shared reference (ob_QxdrObjectRef).
    // Empty: only null objects.
    int  (*object_qxdr_ref)(QxdrStream* s, DrawObject** object);
    // Destroy a scene's own drawing with its objects (vr_Destroy).  Empty:
    // the drawing is leaked (there can be none without the subsystem).
    void (*vrect_destroy)(Vrect* drawing);
    // Destroy a bullet chart's drawing object after its observer (data:
    // the chart) was removed and its back pointer cleared (ob_Destroy).
    void (*chart_object_destroy)(DrawObject* object, SceneChart* chart);
    // Register the drawing's observer on all its objects after reading
    // (vr_ObserveObjects).  Empty: nothing.
    int  (*vrect_observe_objects)(Vrect* drawing);
    // Mark or hide the placeholder ghost marks of a scene (hidden 1: no
    // marks).  Empty: nothing.
    void (*scene_placeholders)(Scene* scene, int hidden);
    // The text object (kind 6) of the drawing that shows the text,
    // searching back to front.  Empty: none.
    DrawObject* (*find_text_object)(Vrect* drawing, TextRecord* text);
    // Bounds x0, y0, x1, y1 of an object's transformed geometry; 0 or -1.
    int  (*object_bounds)(DrawObject* object, float* rect4);
    // Puts a chart placeholder on the scene master's drawing: a framed text
    // object showing the chart's title at (x, y), size w x h, kept as the
    // graph's object.  0 on success.  Empty: the chart has no object.
    int  (*master_chart_place)(Scene* master, SceneChart* chart, float x, float y, float w, float h);
    // Ends the drawing manager that a read put the drawing in: every
    // drawing of the manager leaves it, so each is destroyed on its own;
    // those that keep() refuses (no record holds them) are destroyed at
    // once; then the manager and its object manager go.  Nothing for a
    // drawing without a manager.  Empty: drawings stay in their manager.
    void (*vrect_release_manager)(Vrect* drawing, int (*keep)(Vrect* member, void* ctx), void* ctx);
    // A text object that the decode stream read and that owns `text` gives
    // up that ownership and only shows the text; 1 when one did, else 0.
    // Empty: 0.
    int  (*text_disown)(QxdrStream* s, TextRecord* text);
    // The reverse of text_disown, in the clean-up of a failed decode: the
    // text object that gave the text up owns it again; 1 when one did.
    // Empty: 0.
    int  (*text_reown)(QxdrStream* s, TextRecord* text);
    // 1 when the object is a bullet-chart or chart object showing the
    // chart (the object a chart record names must be one).  Empty: 1.
    int  (*object_shows_chart)(DrawObject* object, SceneChart* chart);
    // Before a scene's charts are freed: every object of its drawing (at
    // any depth) that shows one of them forgets it, so the drawing's end
    // never reaches a freed chart (a damaged file can make a chart's
    // object another than the objects that show it).  Empty: nothing.
    void (*drawing_forget_charts)(Vrect* drawing, Ll2List* charts);
    // Destroys a scene's background object (`scene_object`, owned by the
    // scene) as the scene goes, before its drawing; an object that the
    // scene's drawing holds (at any depth) is left to the drawing.  Empty:
    // the object is leaked (there can be none without the subsystem).
    void (*scene_object_destroy)(DrawObject* object, Vrect* drawing);
    // Reading files of earlier builds, whose object records end before the
    // link reference: 1 reads object records without it, 0 with it again.
    // Empty: there is one form only.
    void (*object_records_without_links)(int on);
    // Builds the drawing of a new style sheet's master for its page: the
    // placeholder text objects and the background rectangle; the scene
    // master's (title 0) empty placeholders hidden, the title master's
    // (title 1) not.  Filled by the drawing editor.  Empty: a new sheet's
    // masters have no drawing.
    int  (*build_master_drawing)(Scene* master, int title, const struct PageLayout* page);
    // 1 when an edit record of the journal keeps the object out of its
    // drawing (a deleted object that an undo would put back, destroyed
    // when the record goes).  Filled by the drawing editor.  Empty: 0.
    int  (*object_kept_by_journal)(struct UndoJournal* journal, DrawObject* object);
    // Calls fn on the text record of every text object of the drawing, at
    // any depth.  Empty: nothing (there are none without the subsystem).
    void (*drawing_texts)(Vrect* drawing, void (*fn)(TextRecord* text, void* ctx), void* ctx);
    // Gives the presentation the page: every scene and master rescaled
    // from the old page to the new one, the views recentred and the
    // geometry announced; nothing when the page is the same.  0, or -1 for
    // a page it refuses.  Filled by the drawing editor.  Empty: the
    // presentation's page record is only copied.
    int  (*set_page_geometry)(Presentation* pres, const struct PageLayout* page);
};
static_assert(sizeof(PresDrawingHooks) == 20 * sizeof(void*), "PresDrawingHooks slots");

// ---- charts, tables and datasheets (the chart subsystem) ----------------
struct PresChartHooks {
    int  (*datasheet_qxdr_ref)(QxdrStream* s, Datasheet** sheet);   // ds_QxdrDatasheet
    int  (*graph_qxdr_ref)(QxdrStream* s, ChartGraph** graph);      // zchGraphQxdrRef
    int  (*table_qxdr_ref)(QxdrStream* s, TableChart** table);      // tbl_QxdrRef
    void (*datasheet_free)(Datasheet* sheet);                        // ds_FreeDatasheet
    ChartGraph* (*graph_new)(SceneChart* chart);                     // zchGraphNew; empty: null body
    void (*graph_free)(ChartGraph* graph);                           // empty: leaked
    TableChart* (*table_new)(SceneChart* chart);                     // empty: null body
    void (*table_destroy)(SceneChart* chart);                        // tbl_Destroy
    // After a scene's chart list was read (and when a datasheet is
    // applied): rebuild every data chart from its datasheet and place it on
    // the scene's drawing.  Writing a scene changes nothing: the pictures a
    // scene's charts write themselves are left out of its drawing's record
    // where they stand.  Empty: nothing.
    void (*charts_rebuild)(Scene* scene);
};
static_assert(sizeof(PresChartHooks) == 9 * sizeof(void*), "PresChartHooks slots");

// ---- kit images of thumbnails (raster and drawing subsystems) ------------
struct PresImageHooks {
    GlxImage* (*image_create)(int width, int height, int colours); // colours 256 or 0 (default depth)
    void (*image_destroy)(GlxImage* image);
    void (*image_size)(const GlxImage* image, int* width, int* height);
    int  (*image_qxdr)(QxdrStream* s, GlxImage* image);             // qxdr_kit_image
    // Render a scene into its thumbnail (the sorter's view).  Empty: the
    // thumbnail keeps its stale flag.
    void (*thumbnail_render)(Presentation* pres, Scene* scene);
    // Render a run of scenes into their thumbnails, in order (empty: one
    // thumbnail_render each).  The same pixels as one at a time.
    void (*thumbnails_render)(Presentation* pres, Scene* const* scenes, int count);
    // The kind of the picture file at the stream's position, for the open
    // and save dialogs: 1 with a text of at most `size` bytes (its format,
    // width, height and depth, or "image/" and the format's name), 0 when
    // it is no picture the raster layer knows.  The position is kept.
    int  (*picture_kind)(FILE* stream, char* text, size_t size);
    // A thumbnail's stored picture (as qxdr_kit_image_stored reads it) put
    // into its kit image: 0, or -1 with the reason in `why` when it does not
    // decode (the image's pixels are then left as they were).  Empty: stored
    // thumbnails are drawn anew.
    int  (*stored_into_image)(pmap* stored, GlxImage* image, char* why, size_t size);
};
static_assert(sizeof(PresImageHooks) == 8 * sizeof(void*), "PresImageHooks slots");

// ---- shell services (message boxes, strings, preferences, status) --------
struct PresShellHooks {
    // Notice by tag with an optional text after the tag's text; wait 1
    // waits for the answer.  Returns the answer (1 yes/OK, 2 no, 3 cancel).
    int  (*notice)(const char* tag, const GlxChar* text, int wait);
    // A text of the string dictionary, lent (the dictionary keeps it; the
    // caller copies it), or null when the key has none.  Never raises.
    const GlxChar* (*string)(const char* key);
    // A boolean preference ("backup", "thumbnails", "compress", "morph");
    // -1 for a name the shell does not know.
    int  (*pref_bool)(const char* name);
    void (*busy_begin)();
    void (*busy_end)();
    // Status line text of the current presentation's windows.
    void (*status_text)(const GlxChar* text);
    // 1 when the user pressed the Stop button.
    int  (*stop_pressed)();
    // The shell shows pres at scene (in the viewer when viewer is 1).
    void (*show_presentation)(Presentation* pres, Scene* scene, int viewer);
    // Hand a non-document URL to the slide show's link machinery.
    int  (*follow_link)(const GlxChar* url, int mode);
    // The presentation's window of a view kind (the shell's view kinds),
    // or null when it has none.  Empty: none.
    void* (*view_window)(Presentation* pres, int view_kind);
};
static_assert(sizeof(PresShellHooks) == 10 * sizeof(void*), "PresShellHooks slots");

// ---- the outliner's bullet labels ----------------------------------------
struct PresOutlineHooks {
    // A bullet left the bullet chart: every bullet of the chart takes its
    // label, number and indent again.  Empty: nothing.
    void (*chart_bullets_changed)(SceneChart* chart);
};
static_assert(sizeof(PresOutlineHooks) == 1 * sizeof(void*), "PresOutlineHooks slots");

void pres_SetDrawingHooks(const PresDrawingHooks* hooks);   // null: all empty
void pres_SetChartHooks(const PresChartHooks* hooks);
void pres_SetImageHooks(const PresImageHooks* hooks);
void pres_SetShellHooks(const PresShellHooks* hooks);
void pres_SetOutlineHooks(const PresOutlineHooks* hooks);
const PresDrawingHooks* pres_DrawingHooks();
const PresChartHooks*   pres_ChartHooks();
const PresImageHooks*   pres_ImageHooks();
const PresShellHooks*   pres_ShellHooks();
const PresOutlineHooks* pres_OutlineHooks();

// The last error text of a document operation (a missing serialiser, a
// damaged file); static, valid until the next error.  Empty when none.
const char* pres_LastError();
void        pres_SetLastError(const char* text);

// Fills a text of the string dictionary: each printf-style directive of
// the template (%s, %S, %d, %ld, %u ...), in order, is replaced by the next
// argument text; "%%" gives "%".  Templates come from resource files, so
// they are never handed to a printf-style function.  Null when memory runs
// out.
GlxChar* pres_FillTemplate(const GlxChar* tmpl, const GlxChar* const* args, int count);

// Shell conveniences through the table (no-ops when the slot is empty).
int  pres_Notice(const char* tag, const GlxChar* text, int wait);
int  pres_PrefBool(const char* name, int fallback);
void pres_BusyBegin();
void pres_BusyEnd();
// An importer's call on the current presentation's window of a view kind
// (with an item tag): the window is looked up, and nothing more is done.
void pres_ViewWindowItemCall(int view_kind, GlxTag item);
void pres_ViewWindow(int view_kind);
