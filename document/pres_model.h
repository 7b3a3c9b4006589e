// pres_model.h - the presentation model: presentations, scenes, charts,
// bullets, styles and style sheets, the current objects and the model
// events (category 15), the scene list operations with undo, and lookups.
//
// Ownership: a presentation owns its style, scenes, print settings, undo
// journal and strings; a scene owns its three texts, its charts, its
// thumbnail and its own drawing (not its master drawing); a chart owns its
// texts, content and body; a bullet owns its text.  Items removed with undo
// live on in their journal entries; when the last entry that refers to an
// item is freed and nothing else holds it (the presentation, or an item
// still referred to), it is destroyed, exactly once.
#pragma once
#include <cstdint>
#include "kit/glx_string.h"
#include "core/ll2.h"
#include "core/undo.h"
#include "document/pres_color.h"
#include "document/pres_hooks.h"
#include "text/txt_record.h"

struct DocWindow;
struct GlxColor;
struct pmap;

enum : uint32_t { PRES_FILE_VERSION = 0x01000010u };   // 1.0.16
enum { PRES_EVT_CATEGORY = 15 };

// Model event codes.
enum {
    PRES_EVT_CREATED = 41, PRES_EVT_OPENED = 42, PRES_EVT_DESTROYING = 43,
    PRES_EVT_SCENE_NEW = 45, PRES_EVT_SCENE_INSERTED = 46, PRES_EVT_SCENE_REMOVED = 47,
    PRES_EVT_SCENE_DESTROYING = 48, PRES_EVT_CHART_NEW = 50, PRES_EVT_CHART_ADDED = 51,
    PRES_EVT_CHART_REMOVED = 52, PRES_EVT_CHART_DESTROYING = 53, PRES_EVT_BULLET_NEW = 55,
    PRES_EVT_BULLET_INSERTED = 56, PRES_EVT_BULLET_REMOVED = 57,
    PRES_EVT_BULLET_DESTROYING = 58, PRES_EVT_CURRENT_PRES = 60, PRES_EVT_CURRENT_SCENE = 61,
    PRES_EVT_CURRENT_CHART = 62, PRES_EVT_CURRENT_BULLET = 63, PRES_EVT_PALETTE = 65,
    PRES_EVT_CLEAR_MODIFIED = 70,
};

enum { CHART_BULLETS = 0, CHART_SPIDER = 7, CHART_HILO = 8, CHART_TABLE = 9, CHART_GRAPH_ONLY = 10,
       CHART_KIND_MAX = 10 };
enum { GLYPH_LEVELS = 12 };
enum { SCENE_LAYER_MASTER = 0x1, SCENE_LAYER_OWN = 0x2, SCENE_THUMB_STALE = 0x10 };

struct PageLayout {
    float width, height, bottom, top, left, right;
};

struct PrintSettings {
    int32_t  quality;
    float    scale_percent;
    int32_t  no_background, outlines_only, greyscale, text_black, draft, spare1, to_file,
             spare2, default_printer;
    uint16_t copies, range_from, range_to;
    GlxChar* file_name;
    GlxChar* printer_name;
    int32_t  range_kind, output_kind, via_platform, colour;
    void*    file_stream;      // run time
    void*    stream;
    void*    current_attrs;
    void*    last_colour;
    void*    font_list;
    void*    download_mark;
};
PrintSettings* prn_SettingsNew();
void           prn_SettingsFree(PrintSettings* p);

struct BulletGlyph {
    int32_t   kind;            // 0 character glyph, 1 number
    FontDesc  font;
    int32_t   spacing;
    GlxColor* color;           // owned kit colour of the mark, or null
    float     indent;          // indent step in points
    GlxChar*  chars;           // kind 0: the mark
    int32_t   number_format, separator, start;   // kind 1
};

struct BulletGlyphTable {
    int32_t      word0;
    int32_t      keep;         // a kept table is not freed with its style
    int32_t      word2;
    BulletGlyph* glyphs[GLYPH_LEVELS];
};

struct Scene {
    int32_t     id;
    int32_t     number;
    GlxChar*    label;
    TextRecord* title;
    TextRecord* subtitle;
    TextRecord* footer;
    uint32_t    layer_flags;
    DrawObject* scene_object;
    Vrect*      master_drawing;    // not owned
    Vrect*      drawing;           // owned
    Ll2List*    charts;            // of SceneChart*
    GlxImage*   thumbnail;         // owned
    // The thumbnail's stored picture as read from the file, owned, and its
    // size: put into `thumbnail` (made then: null until) when it is first
    // wanted (pres_SceneThumbnail), written back as it was read until
    // then, dropped when the thumbnail is drawn anew.
    pmap*       thumbnail_stored;
    int32_t     thumbnail_stored_w, thumbnail_stored_h;
    uint32_t    draw_effect;
    uint32_t    erase_effect;
    uint32_t    slide_time;        // milliseconds
    int32_t     object_action;
    int32_t     expanded;
    void*       sorter_view;       // not stored
};

struct SceneChart {
    int32_t     kind;
    TextRecord* title;
    TextRecord* subtitle;
    TextRecord* footer;
    void*       content;   // kind 0: Ll2List* of Bullet*; 1-9: Datasheet*
    void*       body;      // kind 0: BulletGlyph** (12); 1-8, 10: ChartGraph*; 9: TableChart*
    DrawObject* object;
    int32_t     runtime;
    int32_t     expanded;
    int32_t     loaded;
};

struct Bullet {
    TextRecord* text;
    int32_t     level;
    int32_t     visible;
};

struct StyleSheet {
    int32_t        format;         // 1 at creation, 0 when read
    CharAttrs*     char_defaults;
    ParaAttrs*     para_defaults;
    Palette*       palette;
    Scene*         scene_master;
    Scene*         title_master;
    PageLayout*    page;
    PrintSettings* print;
};

struct Style {
    GlxChar*    name;
    StyleSheet* sheet;
    Ll2List*    glyph_tables;      // of BulletGlyphTable*
};

struct ViewPair {
    int32_t    kind;
    DocWindow* window;
};

struct Presentation {
    Style*         style;
    Ll2List*       scenes;
    BulletGlyph**  glyphs;             // 12 or null
    GlxChar*       file_description;
    GlxChar*       description;
    GlxChar*       path;               // URL form
    int32_t        file_mode;
    PrintSettings* print;
    int32_t        modified;
    int32_t        changed;
    int32_t        placeholders_hidden;
    ViewPair       views[4];
    Scene*         current_scene;
    SceneChart*    current_chart;
    Bullet*        current_bullet;
    UndoJournal*   journal;
    int32_t        expand_all;
    int32_t        show_flag, show_full_window, show_advance, show_loop;
    uint32_t       show_start, show_value;
    int32_t        next_scene_id;
    PageLayout     page;
    // Further fields of the views and the print layer.
    Ll2List*       view_lists[4];
    int32_t        view_words[2];
    PageLayout     paper;
    // Scenes, charts and bullets that freed journal entries let go of,
    // waiting until no entry refers to them any more (owned).
    struct PresUndoPending* undo_pending;
    // The base text of the information dialog: a directory or URL that
    // stands for the document's own directory when links are resolved and
    // pages published (owned, null when none).  Held while the
    // presentation is open; the file has no place for it.
    GlxChar*       base_text;
};

struct ModelUndoEntry {
    int32_t       kind;            // 0 scene, 1 chart, 2 bullet, 6 ignored
    int32_t       flags;           // bit 0: a removed chart is kept when freed
    void*         neighbour;
    Presentation* pres;
    Scene*        scene;
    int32_t       scene_number;
    SceneChart*   chart;
    Bullet*       bullet;
};

// ---- records ---------------------------------------------------------
// The constructors return null when memory runs out, having freed what they
// made and announced nothing.
Presentation* pres_New();
void          pres_Destroy(Presentation* p);
Scene*        pres_SceneNew(Presentation* p, int master);
void          pres_SceneDestroy(Scene* s);
// Gives the placeholders of a scene (a master when `master` is 1) that have
// one the string dictionary's texts, keeping their colours; 0, or
// QXDR_ERR_NOMEM with the texts as they were.
int           pres_SceneDictionaryGhosts(Scene* s, int master);
SceneChart*   pres_ChartNew(int32_t kind, int first_bullet);
void          pres_ChartDestroy(SceneChart* c);
Bullet*       pres_BulletNew(int32_t level);
// The colour of a bullet's mark of glyph g: the glyph's own colour when it
// is the presentation's or the chart's own (own set), else the text colour
// of the presentation's style (its palette's entry 3).
void          pres_BulletMarkColor(Presentation* p, const BulletGlyph* g, bool own, ColorValue* out);
void          pres_BulletDestroy(Bullet* b);
TextRecord*   pres_TextNew(const GlxChar* chars, uint32_t size);
void          pres_ClearModified(Presentation* p);
void          pres_GlyphFree(BulletGlyph* g);
void          pres_GlyphArrayFree(BulletGlyph** glyphs);
void          pres_Announce(int code, void* subject, void* context);
// Placeholder texts of new scenes come from the shell's string dictionary.
// pres_StringTake: 0 with a new kit string in *out (null when the key has
// no text), or QXDR_ERR_NOMEM with *out null.  pres_String: the string or
// null (no text, or no memory), for callers that only show it.
int           pres_StringTake(const char* key, GlxChar** out);
GlxChar*      pres_String(const char* key);

// ---- current objects ------------------------------------------------------
void          pres_OpenListInit();
Ll2List*      pres_OpenList();
Presentation* pres_Current();
void          pres_SetCurrent(Presentation* p);
int           pres_IsOpen(Presentation* p);
void          pres_OpenListAdd(Presentation* p);
void          pres_OpenListRemove(Presentation* p);
Presentation* pres_FindByPath(const GlxChar* path);
Presentation* pres_FindByScene(Scene* s);
Presentation* pres_FindByChart(SceneChart* c);
// The open presentation a drawing belongs to (a scene's or a master's);
// the current presentation is looked at first.
Presentation* pres_FindByDrawing(Vrect* drawing);
// The open presentation a text belongs to: a text of a scene or master,
// of a chart or bullet on one, or of an object of its drawing (a text
// block, a table's cell); the current presentation is looked at first.
Presentation* pres_FindByText(const TextRecord* t);
Scene*        pres_CurrentScene(Presentation* p);
void          pres_SetCurrentScene(Presentation* p, Scene* s);
SceneChart*   pres_CurrentChart(Presentation* p);
void          pres_SetCurrentChart(Presentation* p, SceneChart* c);
Bullet*       pres_CurrentBullet(Presentation* p);
void          pres_SetCurrentBullet(Presentation* p, Bullet* b);

// ---- scene list and undo --------------------------------------------------------
void   pres_RenumberScenes(Presentation* p);
Ll2Node* pres_SceneNode(Presentation* p, Scene* s);
Scene* pres_FirstScene(Presentation* p);
Scene* pres_LastScene(Presentation* p);
Scene* pres_SceneStep(Presentation* p, Scene* s, int32_t n);
Scene* pres_SceneByNumber(Presentation* p, int32_t k);
Scene* pres_PrevScene(Presentation* p, Scene* s);
Scene* pres_NextScene(Presentation* p, Scene* s);
int32_t pres_SceneCount(Presentation* p);
SceneChart* pres_SceneFirstChart(Scene* s);
SceneChart* pres_SceneLastChart(Scene* s);
Bullet* pres_ChartLastBullet(SceneChart* c);
// The insertions give 0 (AddChartToSlide: 1; 0 without a scene), or
// QXDR_ERR_NOMEM when the item's texts could not take the sheet's colours
// or its list could not take it: the presentation is then as it was and
// the item stays with its caller.
int    pres_InsertScene(Scene* s, Presentation* p, int32_t position, int undo);
Scene* pres_RemoveSceneAt(int32_t position, Presentation* p);
void   RemoveSlide(Scene* s, Presentation* p, int undo);
int    AddChartToSlide(Presentation* p, SceneChart* c, Scene* s, SceneChart* after, int undo);
void   RemoveChart(Presentation* p, SceneChart* c, Scene* s, int undo);
void   pres_DeleteChart(Presentation* p, SceneChart* c, Scene* s);
int    pres_InsertBullet(Presentation* p, Bullet* b, SceneChart* c, Bullet* after, int undo);
void   RemoveBullet(Presentation* p, Bullet* b, SceneChart* c, int undo);
// Gives dst its own copy of src's marks: 0, or QXDR_ERR_NOMEM with dst unchanged.
int    OutlinerCopyGlyphArray(SceneChart* src, SceneChart* dst);
int    pres_SwapTitleAndBulletText(void* entry);
int    pres_UndoRemove(void* entry);
int    pres_UndoInsert(void* entry);
int    pres_UndoEntryFree(void* entry);
int    pres_UndoEntryShared(ModelUndoEntry* e);
// Destroys what the journal let go of and nothing holds; called by
// pres_Destroy after the journal is gone.
void   pres_UndoPendingFree(Presentation* p);
// 1 while an open presentation still refers to the chart: a scene holds
// it, a live entry of its journal names it, or it waits among what freed
// entries let go of (the model frees it then, not the object showing it).
int    pres_ChartKeptByModel(SceneChart* c);
// Frees the journal, then what it let go of (pres_UndoPendingFree).
void   pres_UndoJournalFree(Presentation* p);
void   pres_UndoStepClose(Presentation* p);
// The process-wide insertion flag (scenes that already carry their settings).
int    pres_InsertionFlag();
void   pres_SetInsertionFlag(int v);

// ---- lookups ------------------------------------------------------------------------
Scene*      pres_SceneRef(Presentation* p, Scene* start, const GlxChar* ref);
Scene*      pres_SceneById(Presentation* p, int32_t id);
Scene*      pres_SceneByLabel(Presentation* p, const GlxChar* text);
Scene*      pres_SceneByDrawing(Presentation* p, Vrect* drawing);
Scene*      pres_SceneOfChart(Presentation* p, SceneChart* c);
Scene*      pres_SceneOfBullet(Presentation* p, Bullet* b);
SceneChart* pres_ChartOfBullet(Presentation* p, Bullet* b);
int         pres_SceneIsHeld(Scene* s, Presentation* p);
int         pres_ChartIsHeld(SceneChart* c, Presentation* p);
int         pres_BulletIsHeld(Bullet* b, Presentation* p);
int         pres_SceneHoldsChart(SceneChart* c, Scene* s);
int         pres_SceneHoldsBullet(Bullet* b, Scene* s);
DrawObject* pres_FindTextObject(Vrect* drawing, TextRecord* text);

// ---- style sheet and masters ------------------------------------------------------
StyleSheet* pres_StyleSheetDefault();
void        pres_DefaultStyleInit();
Style*      pres_DefaultStyle();
void        pres_StyleFree(Style* s);
void        pres_StyleSheetFree(StyleSheet* ss);
void        pres_ApplyStyle(Style* s, Presentation* p);
// Before a presentation's style goes: the colours of the other open
// presentations that name its palette (a text made while it was the
// current one) keep their colour as a colour of their own.
void        pres_ForgetPalette(Presentation* owner);
// A text, chart, bullet or scene joining a presentation takes its colours
// from the presentation's palette: every palette entry it shows (of its
// characters, placeholders and bullet marks; for a scene, also those of
// its charts, bullets and drawing's texts) names that palette, where it
// named none (a text made without a presentation, or read from a
// transfer) or another presentation's (a paste from it).  Null: nothing.
void        pres_TextTakePalette(TextRecord* t, Palette* pal);
void        pres_ChartTakePalette(SceneChart* c, Palette* pal);
void        pres_SceneTakePalette(Scene* s, Palette* pal);
// The palette of a presentation's style, or null.
Palette*    pres_PaletteOf(Presentation* p);
// Frees a palette's name; the record itself is kept until shut-down, so
// that a colour still naming it shows the colour it had.
void        pres_PaletteRetire(Palette* pal);
void*       pres_StylePart(Style* s, int kind);
// Adds a chart placeholder (kind 10, titled "CHART n") to the scene master,
// at most four; returns the chart added, or null when four are there or
// the placement failed.
SceneChart* pres_MasterChartAdd(Presentation* p);
const CharAttrs* pres_DefaultCharAttrs();
const ParaAttrs* pres_DefaultParaAttrs();
BulletGlyphTable* pres_DefaultGlyphTable();
void        pres_GlyphTableFree(BulletGlyphTable* t);
Palette*    pres_CurrentPalette();
// Makes the model's services known to core's style coders and the text
// engine (defaults of new texts, undo journal); called once at start-up
// and by every reader before it decodes.
void        pres_ModelInit();

// ---- thumbnails ----------------------------------------------------------------------
void pres_ThumbnailSize(const PageLayout* page, int* w, int* h);
void pres_SceneThumbnailUpdate(Scene* s);
// The thumbnail image made (at the current presentation's size) and marked
// stale, not drawn: it is drawn when it is first needed (a write of the
// presentation draws every stale thumbnail before it writes it).
void pres_SceneThumbnailMarkStale(Scene* s);
// The scene master of the presentation changed: the thumbnail of every
// scene that draws its drawing is stale.  Nothing for any other scene.
void pres_MasterThumbnailsStale(Presentation* p, Scene* master);
// The thumbnail image made again at the size of the presentation's page
// (when its size differs) and marked stale, not drawn: after the page's
// size or orientation changed.
void pres_SceneThumbnailResize(Presentation* p, Scene* s);
void pres_SceneThumbnailRender(Presentation* p, Scene* s);
// The scene's thumbnail image with its pixels (null when it has none): a
// thumbnail read from the file is put into its image here, the first time
// it is asked for.  A stored picture that does not decode (a damaged file)
// leaves the thumbnail marked stale, so that it is drawn anew from the
// scene; the reason is traced.  Whoever shows or copies a thumbnail's
// pixels asks here, not the field.
GlxImage* pres_SceneThumbnail(Scene* s);
// The stored picture of a thumbnail read from the file let go, unused
// (the thumbnail is about to be drawn anew, or its scene freed).
void pres_SceneThumbnailDropStored(Scene* s);
// The thumbnails of a run of scenes (each made already), drawn in order
// as pres_SceneThumbnailRender draws each, the pictures they show decoded
// ahead on a few threads where the raster layer offers it.  A scene given
// twice is drawn twice.
void pres_ScenesThumbnailRender(Presentation* p, Scene* const* scenes, int count);
