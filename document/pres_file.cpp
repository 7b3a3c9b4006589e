// pres_file.cpp - presentation and style files: the chunk sequence, the
// writer, the reader with its reading state and chunk handlers, the
// previews, and the palette file.
//
// Chunk sequence of a presentation file: "RIFF" "ZEBF" { "LIST" "hdrl"
// { "zebh" } "LIST" "pres" { "prsh" "stlh" "stld" master chunks "prsd"
// scene chunks } }, where each master and scene is a header, a scene
// record, a thumbnail header and a thumbnail.  A style file has the list
// "styl" with "stlh", "stld" and the master chunks only.
//
// Everything a failed read built is freed before the reader returns; a
// successful read hands every record to the presentation (or style).
#include "document/pres_file.h"
#include <climits>
#include <new>
#include <unordered_set>
#include <vector>
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/ft_save.h"
#include "document/pres_try.h"
#include "document/riff_internal.h"
#include "core/qxdr_kit.h"
#include "core/style_qxdr.h"
#include "core/dbg.h"
#include "kit/glx.h"

#define FAIL(st) KV_DAMAGE("qxdr", (st))
#define TRY(expr) QXDR_TRY("qxdr", (expr))

enum { THUMB_MAX = 4096 };

// ---- reading state ---------------------------------------------------------------------
// Each read has a state of its own, in the frame of the function that
// reads and on its stream (the record handler finds it there): a read
// started while another is under way (a handler run by the event flush of
// the Stop poll inside the first) leaves the first one's state alone.
namespace {
struct ReadState {
    Presentation* pres;
    Style*        style;
    GlxChar*      style_name;
    GlxChar*      description;
    Scene*        master[2];        // scene master, title master (until attached)
    bool          master_attached[2];
    int32_t       master_id[2];
    GlxChar*      master_label[2];
    int32_t       scene_id;
    GlxChar*      scene_label;
    Scene*        scene;            // the scene being read
    bool          scene_attached;
    int32_t       count;
    int           mode_file;        // 0 presentation, 1 style file
    std::unordered_set<int32_t> scene_ids;   // ids of the scenes in pres->scenes
};

struct WriteState {
    Presentation* pres;
    int32_t       number;
    int32_t       count;
};
WriteState g_ws{};

GlxChar* g_preview_description = nullptr;

// Drawings after a read: every drawing leaves the drawing manager it was
// read with, so each is destroyed on its own with its scene; a drawing of
// the manager that no scene holds is destroyed.  A scene's master drawing
// belongs to another record, and only the scene master's outlives the
// scenes that show it (until another style replaces it, and the scenes
// let go of it then): a scene keeps the scene master's drawing as its
// master drawing and lets go of any other (a drawing of another scene,
// which goes when that scene is deleted, or one that no record owns,
// which is destroyed); without a master drawing of its own a scene shows
// the scene master's.
struct ReadDrawings {
    std::vector<Vrect*> owned;      // scenes' and masters' own drawings, each once
    std::vector<Vrect*> masters;    // master drawings the scenes show, each once
    std::unordered_set<Vrect*> kept;   // both
};

int pres_KeepReadDrawing(Vrect* v, void* ctx) {
    return static_cast<ReadDrawings*>(ctx)->kept.count(v) ? 1 : 0;
}

void pres_SettleReadDrawings(const std::vector<Scene*>& scenes, Scene* scene_master) {
    ReadDrawings rd;
    std::unordered_set<Vrect*> owned_set, master_set;
    for (Scene* sc : scenes) {
        if (sc->drawing && owned_set.insert(sc->drawing).second) rd.owned.push_back(sc->drawing);
        if (sc->master_drawing && master_set.insert(sc->master_drawing).second)
            rd.masters.push_back(sc->master_drawing);
    }
    rd.kept = owned_set;
    rd.kept.insert(master_set.begin(), master_set.end());
    const PresDrawingHooks* h = pres_DrawingHooks();
    if (h->vrect_release_manager)
        for (auto* list : {&rd.owned, &rd.masters})
            for (Vrect* v : *list) h->vrect_release_manager(v, pres_KeepReadDrawing, &rd);
    Vrect* lasting = scene_master ? scene_master->drawing : nullptr;
    for (Vrect* m : rd.masters) {
        for (Scene* sc : scenes)
            if (sc->master_drawing == m && (m != lasting || sc == scene_master)) sc->master_drawing = nullptr;
        if (!owned_set.count(m) && h->vrect_destroy) h->vrect_destroy(m);
    }
}

// Every scene record a read state holds.
std::vector<Scene*> pres_ReadScenes(ReadState* rs) {
    std::vector<Scene*> v;
    std::unordered_set<Scene*> seen;
    auto add = [&](Scene* sc) {
        if (sc && seen.insert(sc).second) v.push_back(sc);
    };
    for (Style* st : {rs->pres ? rs->pres->style : nullptr, rs->style}) {
        if (!st || !st->sheet) continue;
        add(st->sheet->scene_master);
        add(st->sheet->title_master);
    }
    if (rs->pres && rs->pres->scenes)
        for (Ll2Node* n = rs->pres->scenes->head; n; n = n->next) add(static_cast<Scene*>(n->data));
    add(rs->master[0]);
    add(rs->master[1]);
    add(rs->scene);
    return v;
}

// The scene master of what a read state holds: the style's, else the one
// read and not yet given to a style.
Scene* pres_ReadSceneMaster(ReadState* rs) {
    for (Style* st : {rs->pres ? rs->pres->style : nullptr, rs->style})
        if (st && st->sheet && st->sheet->scene_master) return st->sheet->scene_master;
    return rs->master[0];
}

void pres_ReadStateFree(ReadState* rs, bool keep_result) {
    pres_SettleReadDrawings(pres_ReadScenes(rs), pres_ReadSceneMaster(rs));
    if (!keep_result && rs->pres) pres_Destroy(rs->pres);     // owns its style and scenes
    if (rs->style) pres_StyleFree(rs->style);                 // a style no presentation took
    for (int i = 0; i < 2; i++) {
        if (rs->master[i] && !rs->master_attached[i]) pres_SceneDestroy(rs->master[i]);
        glx_StringFree(rs->master_label[i]);
    }
    if (rs->scene && !rs->scene_attached) pres_SceneDestroy(rs->scene);
    glx_StringFree(rs->style_name);
    glx_StringFree(rs->description);
    glx_StringFree(rs->scene_label);
    *rs = ReadState{};
}

// The state of the read on s, as its reader set it; null for a stream no
// reader of this file set up.
ReadState* pres_ReadStateOf(QxdrStream* s) {
    PresStreamRead* r = static_cast<PresStreamRead*>(s->reader);
    return r ? static_cast<ReadState*>(r->chunks) : nullptr;
}

// A decoding stream on file whose reads go to rs; null when memory runs
// out.
QxdrStream* pres_ReadStream(FILE* file, ReadState* rs) {
    QxdrStream* s = qxdr_create(QXDR_DECODE, file);
    PresStreamRead* r = pres_StreamRead(s);
    if (!r) {
        qxdr_destroy(s);
        return nullptr;
    }
    r->chunks = rs;
    return s;
}

void pres_TraceVersion(int32_t v, const char* what) {
    dbg_trace("version of Major = %d, Minor = %d, Daily = %d %s\n", (v >> 24) & 0xFF, (v >> 16) & 0xFF,
              v & 0xFFFF, what);
}

int pres_StoredVersion(QxdrStream* s, const char* what) {
    int32_t v = int32_t(PRES_FILE_VERSION);
    TRY(qxdr_int(s, &v));
    if (s->dir == QXDR_DECODE) s->version = uint32_t(v);
    pres_TraceVersion(v, what);
    return 0;
}

int pres_TracedVersion(QxdrStream* s, const char* what) {
    int32_t v = int32_t(PRES_FILE_VERSION);
    TRY(qxdr_int(s, &v));
    pres_TraceVersion(v, what);
    return 0;
}

// ---- thumbnails ---------------------------------------------------------------------------
int pres_ThumbHeader(QxdrStream* s) { return pres_StoredVersion(s, "tbnh"); }

int pres_ThumbData(QxdrStream* s, Scene* sc) {
    TRY(pres_StoredVersion(s, "tbnd"));
    const PresImageHooks* ih = pres_ImageHooks();
    int32_t w = 0, h = 0;
    if (s->dir == QXDR_ENCODE && sc && pres_PrefBool("thumbnails", 1)) {
        if (sc->thumbnail_stored) {
            w = sc->thumbnail_stored_w;
            h = sc->thumbnail_stored_h;
        } else if (sc->thumbnail && ih->image_qxdr && ih->image_size) {
            ih->image_size(sc->thumbnail, &w, &h);
        }
    }
    TRY(qxdr_int(s, &w));
    TRY(qxdr_int(s, &h));
    if (w == 0 || h == 0) return 0;
    if (s->dir == QXDR_ENCODE) {
        // A thumbnail read and never wanted since goes back as it was read.
        if (sc->thumbnail_stored) TRY(qxdr_kit_image_stored(s, &sc->thumbnail_stored));
        else TRY(ih->image_qxdr(s, sc->thumbnail));
        return 0;
    }
    if (w < 0 || h < 0 || w > THUMB_MAX || h > THUMB_MAX) {
        pres_SetLastError("damaged file: a thumbnail of impossible size");
        return FAIL(QXDR_ERR_TYPE);
    }
    // Without an image reader the thumbnail is left out (the chunk is
    // skipped by its size); scenes get new thumbnails after the read.
    if (!ih->image_create || !ih->image_qxdr || !sc) return 0;
    // The stored picture is kept as read, and its image made and the
    // picture put into it, when the thumbnail is first wanted (most are
    // never shown in a session); the old layout, pixels in the stream, is
    // read at once.
    if (ih->stored_into_image && s->version > QXDR_VERSION_0_9_72) {
        pmap* stored = nullptr;
        TRY(qxdr_kit_image_stored(s, &stored));
        if (sc->thumbnail && ih->image_destroy) ih->image_destroy(sc->thumbnail);
        sc->thumbnail = nullptr;
        pres_SceneThumbnailDropStored(sc);
        sc->thumbnail_stored = stored;
        sc->thumbnail_stored_w = w;
        sc->thumbnail_stored_h = h;
        return 0;
    }
    // As the thumbnails the program makes (256 colours): a thumbnail read
    // is written back as it was read, not at three times its size.
    GlxImage* img = ih->image_create(w, h, 256);
    if (!img) return 0;
    int st = ih->image_qxdr(s, img);
    if (st) {
        if (ih->image_destroy) ih->image_destroy(img);
        return FAIL(st);
    }
    if (sc->thumbnail && ih->image_destroy) ih->image_destroy(sc->thumbnail);
    pres_SceneThumbnailDropStored(sc);
    sc->thumbnail = img;
    return 0;
}

// ---- scene header ----------------------------------------------------------------------------
int pres_SceneHeader(QxdrStream* s, int32_t* id, GlxChar** label) {
    TRY(pres_TracedVersion(s, "sldh"));
    TRY(qxdr_int(s, id));
    if (s->dir == QXDR_ENCODE || s->version >= 0x0100000Eu) {
        GlxChar* l = *label;
        TRY(qxdr_kit_string(s, &l));
        if (s->dir == QXDR_DECODE) *label = l;
    }
    return 0;
}

// ---- chunk handlers --------------------------------------------------------------------------------
int pres_MasterIndex(uint32_t id) {
    if (id == riff_Id("msdh") || id == riff_Id("msdd") || id == riff_Id("mtnh") || id == riff_Id("mtnd"))
        return 0;
    return 1;
}

void pres_AttachMaster(ReadState& rs, int i) {
    if (!rs.master[i] || rs.master_attached[i] || !rs.style || !rs.style->sheet) return;
    Scene*& slot = i == 0 ? rs.style->sheet->scene_master : rs.style->sheet->title_master;
    if (slot) pres_SceneDestroy(slot);
    slot = rs.master[i];
    rs.master_attached[i] = true;
}

// Whether a scene of the presentation being read (a master or a scene
// read so far) has this id; the same answer as pres_SceneById without a
// walk over every scene for each scene read.
bool pres_ReadIdTaken(const ReadState& rs, int32_t id) {
    StyleSheet* ss = rs.pres && rs.pres->style ? rs.pres->style->sheet : nullptr;
    if (ss && ss->scene_master && ss->scene_master->id == id) return true;
    if (ss && ss->title_master && ss->title_master->id == id) return true;
    return rs.scene_ids.count(id) != 0;
}

// Damage found by a chunk handler: the message for the user, and the
// report at the line of the check.
static int pres_Damaged(const char* text, const char* file, int line) {
    pres_SetLastError(text);
    return kv_damage("qxdr", QXDR_ERR_TYPE, file, line);
}
#define DAMAGED(text) pres_Damaged((text), __FILE__, __LINE__)

int pres_RecordHandler(QxdrStream* s, uint32_t id, uint32_t, int mode) {
    ReadState* state = pres_ReadStateOf(s);
    if (!state) return FAIL(QXDR_ERR_IO);
    ReadState& rs = *state;
    if (id == riff_Id("prsh")) {
        TRY(pres_StoredVersion(s, "for prsh"));
        GlxChar *app = nullptr, *platform = nullptr, *desc = nullptr;
        uint8_t zero = 0;
        int st = qxdr_kit_string(s, &app);
        if (!st) st = qxdr_kit_string(s, &platform);
        if (!st) st = qxdr_u_char(s, &zero);
        if (!st) st = qxdr_kit_string(s, &desc);
        glx_StringFree(app);
        glx_StringFree(platform);
        if (st) {
            glx_StringFree(desc);
            return FAIL(st);
        }
        glx_StringFree(rs.description);
        rs.description = desc;
    } else if (id == riff_Id("stlh")) {
        TRY(pres_StoredVersion(s, "for stlh"));
        GlxChar* name = nullptr;
        TRY(qxdr_kit_string(s, &name));
        glx_StringFree(rs.style_name);
        rs.style_name = name;
    } else if (id == riff_Id("stld")) {
        TRY(pres_StoredVersion(s, "for stld"));
        if (rs.style || rs.pres) return DAMAGED("damaged file: two styles");
        Style* style = nullptr;
        TRY(qxdr_style_ref(s, &style));
        if (!style || !style->sheet) {
            if (style) pres_StyleFree(style);
            return DAMAGED("damaged file: a style without its style sheet");
        }
        if (!style->sheet->palette || !style->sheet->page || !style->sheet->char_defaults ||
            !style->sheet->para_defaults) {
            pres_StyleFree(style);
            return DAMAGED("damaged file: an incomplete style sheet");
        }
        style->sheet->format = 0;
        style->name = glx_StringTryDup(rs.style_name);
        if (rs.style_name && !style->name) {
            pres_StyleFree(style);
            pres_SetLastError("not enough memory to read the file");
            return FAIL(QXDR_ERR_NOMEM);
        }
        rs.style = style;
        // Index colours read from here on (masters, scenes) name the
        // sheet's palette, as those of the presentation that was written.
        s->palette = style->sheet->palette;
        pres_AttachMaster(rs, 0);
        pres_AttachMaster(rs, 1);
    } else if (id == riff_Id("msdh") || id == riff_Id("tsdh")) {
        int i = pres_MasterIndex(id);
        glx_StringFree(rs.master_label[i]);
        rs.master_label[i] = nullptr;
        TRY(pres_SceneHeader(s, &rs.master_id[i], &rs.master_label[i]));
    } else if (id == riff_Id("msdd") || id == riff_Id("tsdd")) {
        int i = pres_MasterIndex(id);
        // A second master of one kind is refused before it is read: it
        // could refer back into the first, which scenes already show.
        if (rs.master[i] && (rs.master[i]->title || rs.master_attached[i]))
            return DAMAGED("damaged file: two masters of one kind");
        Scene* m = nullptr;
        TRY(qxdr_scene(s, &m));
        if (!m) return DAMAGED("damaged file: a null master");
        m->number = rs.master_id[i];
        m->label = rs.master_label[i];
        rs.master_label[i] = nullptr;
        if (rs.master[i]) pres_SceneDestroy(rs.master[i]);
        rs.master[i] = m;
        rs.master_attached[i] = false;
        if (mode == 0) pres_AttachMaster(rs, i);
    } else if (id == riff_Id("mtnh") || id == riff_Id("ttnh")) {
        int i = pres_MasterIndex(id);
        // Only a preview (mode 2) keeps a thumbnail without its master: a
        // read never takes a master made of nothing but its thumbnail.
        if (!rs.master[i] && mode == 2) {
            rs.master[i] = static_cast<Scene*>(glx_MemTryAllocZeroed(sizeof(Scene)));
            if (!rs.master[i]) {
                pres_SetLastError("not enough memory to read the file");
                return FAIL(QXDR_ERR_NOMEM);
            }
            rs.master_attached[i] = false;
        }
        TRY(pres_ThumbHeader(s));
    } else if (id == riff_Id("mtnd") || id == riff_Id("ttnd")) {
        TRY(pres_ThumbData(s, rs.master[pres_MasterIndex(id)]));
    } else if (id == riff_Id("prsd")) {
        if (rs.pres) return DAMAGED("damaged file: two presentation records");
        Presentation* p = nullptr;
        TRY(qxdr_presentation(s, &p));
        if (!p) return DAMAGED("damaged file: a null presentation record");
        rs.pres = p;
        p->scenes = ll2_create();
        if (!p->scenes) {
            pres_SetLastError("not enough memory to read the file");
            return FAIL(QXDR_ERR_NOMEM);
        }
        p->next_scene_id = 1;
        rs.count = 0;
        p->file_description = glx_StringTryDup(rs.description);
        if (rs.description && !p->file_description) {
            pres_SetLastError("not enough memory to read the file");
            return FAIL(QXDR_ERR_NOMEM);
        }
        p->style = rs.style;
        rs.style = nullptr;
        if (!p->style) return DAMAGED("damaged file: a presentation without its style");
    } else if (id == riff_Id("sldh")) {
        glx_StringFree(rs.scene_label);
        rs.scene_label = nullptr;
        TRY(pres_SceneHeader(s, &rs.scene_id, &rs.scene_label));
    } else if (id == riff_Id("sldd")) {
        Scene* sc = nullptr;
        TRY(qxdr_scene(s, &sc));
        if (!sc) return DAMAGED("damaged file: a null scene");
        if (rs.scene && !rs.scene_attached) pres_SceneDestroy(rs.scene);
        rs.scene = sc;
        rs.scene_attached = false;
        if (!rs.pres) return DAMAGED("damaged file: a scene before the presentation record");
        if (rs.scene_id < 0 || rs.scene_id == INT32_MAX)
            return DAMAGED("damaged file: a scene id out of range");
        sc->id = rs.scene_id;
        // A scene id met before is renumbered: ids name one scene each.
        if (sc->id != 0 && pres_ReadIdTaken(rs, sc->id)) sc->id = rs.pres->next_scene_id;
        sc->label = rs.scene_label;
        rs.scene_label = nullptr;
        sc->number = rs.count + 1;
        if (sc->id >= rs.pres->next_scene_id) rs.pres->next_scene_id = sc->id + 1;
        if (mode == 0) {
            if (!ll2_append(rs.pres->scenes, sc)) {
                pres_SetLastError("not enough memory to read the file");
                return FAIL(QXDR_ERR_NOMEM);
            }
            rs.scene_ids.insert(sc->id);
            rs.scene_attached = true;
        }
        rs.count++;
    } else if (id == riff_Id("tbnh")) {
        TRY(pres_ThumbHeader(s));
    } else if (id == riff_Id("tbnd")) {
        TRY(pres_ThumbData(s, rs.scene));
    }
    return 0;
}

// ---- writing ------------------------------------------------------------------------------------
int pres_WriteSceneChunks(QxdrStream* s, Scene* sc, bool master, int which) {
    static const char names[3][4][5] = {{"msdh", "msdd", "mtnh", "mtnd"},
                                            {"tsdh", "tsdd", "ttnh", "ttnd"},
                                            {"sldh", "sldd", "tbnh", "tbnd"}};
    int row = master ? which : 2;
    auto id = [&](int k) { return riff_Id(names[row][k]); };
    long place = riff_BeginChunk(s, id(0));
    if (place < 0) return int(place);
    int32_t sid = master ? sc->number : sc->id;
    GlxChar* label = sc->label;
    TRY(pres_SceneHeader(s, &sid, &label));
    TRY(riff_EndChunk(s, place));
    place = riff_BeginChunk(s, id(1));
    if (place < 0) return int(place);
    TRY(qxdr_scene(s, &sc));
    TRY(riff_EndChunk(s, place));
    place = riff_BeginChunk(s, id(2));
    if (place < 0) return int(place);
    TRY(pres_ThumbHeader(s));
    TRY(riff_EndChunk(s, place));
    place = riff_BeginChunk(s, id(3));
    if (place < 0) return int(place);
    TRY(pres_ThumbData(s, sc));
    TRY(riff_EndChunk(s, place));
    return 0;
}

int pres_WriteStyleChunks(QxdrStream* s, Style* style) {
    long place = riff_BeginChunk(s, riff_Id("stlh"));
    if (place < 0) return int(place);
    TRY(pres_StoredVersion(s, "for stlh"));
    GlxChar* name = style->name;
    TRY(qxdr_kit_string(s, &name));
    TRY(riff_EndChunk(s, place));
    place = riff_BeginChunk(s, riff_Id("stld"));
    if (place < 0) return int(place);
    TRY(pres_StoredVersion(s, "for stld"));
    TRY(qxdr_style_ref(s, &style));
    TRY(riff_EndChunk(s, place));
    StyleSheet* ss = style->sheet;
    if (ss && ss->scene_master) TRY(pres_WriteSceneChunks(s, ss->scene_master, true, 0));
    if (ss && ss->title_master) TRY(pres_WriteSceneChunks(s, ss->title_master, true, 1));
    return 0;
}

// The bytes a write buffer gathers before they go to the file.
constexpr size_t kDrainBytes = size_t(1) << 20;

// The stale thumbnails, as one run (their pictures decoded on a few
// threads); one at a time when memory for the list runs out.  Drawn
// before any record is written: once the presentation's record has taken
// its charts through their coders, a data chart's scene drew its
// thumbnail without the chart.
void render_stale_thumbnails(Presentation* p) {
    std::vector<Scene*> stale;
    try {
        for (Ll2Node* n = p->scenes ? p->scenes->head : nullptr; n; n = n->next)
            if (static_cast<Scene*>(n->data)->layer_flags & SCENE_THUMB_STALE)
                stale.push_back(static_cast<Scene*>(n->data));
    } catch (const std::bad_alloc&) {
        stale.clear();
    }
    pres_ScenesThumbnailRender(p, stale.data(), int(stale.size()));
}

// The scenes.  With a write buffer, its bytes go to the file between
// scenes once a block is full, so the writer still names the scene being
// written when the file refuses them; the writer goes on naming the last
// scene until the file's last bytes are handed over (pres_WriteFile).
int pres_WriteScenes(QxdrStream* s, Presentation* p, RiffWriteBuffer* buffer) {
    g_ws = WriteState{p, 0, p->scenes ? p->scenes->count : 0};
    render_stale_thumbnails(p);
    if (p->scenes)
        for (Ll2Node* n = p->scenes->head; n; n = n->next) {
            g_ws.number++;
            auto* sc = static_cast<Scene*>(n->data);
            if (sc->layer_flags & SCENE_THUMB_STALE) pres_SceneThumbnailRender(p, sc);
            TRY(pres_WriteSceneChunks(s, sc, false, 0));
            if (buffer && riff_BufferHeld(buffer) >= kDrainBytes) TRY(riff_BufferHandOver(buffer));
        }
    if (!buffer || g_ws.number == 0) g_ws = WriteState{};
    return 0;
}

int pres_WriteBody(QxdrStream* s, Presentation* p, RiffWriteBuffer* buffer) {
    render_stale_thumbnails(p);
    long list = riff_BeginPresList(s);
    if (list < 0) return int(list);
    long place = riff_BeginChunk(s, riff_Id("prsh"));
    if (place < 0) return int(place);
    TRY(pres_StoredVersion(s, "for prsh"));
    GlxChar* app = glx_StringTryFromNative("quorin");
    GlxChar* platform = glx_StringTryFromNative("sun");
    uint8_t zero = 0;
    GlxChar* desc = p->file_description;
    int st = app && platform ? qxdr_kit_string(s, &app) : QXDR_ERR_NOMEM;
    if (!st) st = qxdr_kit_string(s, &platform);
    if (!st) st = qxdr_u_char(s, &zero);
    if (!st) st = qxdr_kit_string(s, &desc);
    glx_StringFree(app);
    glx_StringFree(platform);
    if (st) return FAIL(st);
    TRY(riff_EndChunk(s, place));
    TRY(pres_WriteStyleChunks(s, p->style));
    place = riff_BeginChunk(s, riff_Id("prsd"));
    if (place < 0) return int(place);
    TRY(qxdr_presentation(s, &p));
    TRY(riff_EndChunk(s, place));
    TRY(pres_WriteScenes(s, p, buffer));
    TRY(riff_EndChunk(s, list));
    return 0;
}
}  // namespace

Presentation* pres_WritingPresentation() { return g_ws.pres; }
int32_t pres_WritingSceneNumber() { return g_ws.number; }
int32_t pres_WritingSceneCount() { return g_ws.count; }

void pres_ClearWritingState() { g_ws = WriteState{}; }

// The scene leaves the presentation as a deleted scene does: the views
// are told, the scene before it becomes current when it was, and it goes
// into the undo journal as a step of its own (Undo brings it back), so
// that no view, current pointer or journal entry names a freed scene.
// Without memory for the journal entry it is taken out and freed.
void pres_DropSceneBeingWritten() {
    Presentation* p = g_ws.pres;
    Scene* sc = g_ws.number > 0 && p ? pres_SceneByNumber(p, g_ws.number) : nullptr;
    g_ws = WriteState{};
    if (!sc) return;
    if (p->journal) {
        undo_close_group(p->journal, nullptr);
        RemoveSlide(sc, p, 1);
        if (!pres_SceneIsHeld(sc, p)) {
            undo_close_group(p->journal, nullptr);
            return;
        }
    }
    RemoveSlide(sc, p, 0);
    pres_SceneDestroy(sc);
}

static void pres_FileInit() {
    pres_ModelInit();
    riff_SetRecordHandler(pres_RecordHandler);
}

int pres_WriteFile(FILE* file, Presentation* p, uint32_t* bytes) {
    pres_FileInit();
    pres_SetLastError("");
    // A record of an earlier failed write never names a scene of this one.
    g_ws = WriteState{};
    if (!p || !p->style || !p->style->sheet) return QXDR_ERR_IO;
    if (int st = pres_CheckWritable(p, p->style)) return st;
    // The stream writes into a write buffer where it can (sizes patched in
    // memory, the file written in big blocks), else into the file itself.
    RiffWriteBuffer* buffer = riff_BufferOpen(file);
    QxdrStream* s = qxdr_create(QXDR_ENCODE, buffer ? riff_BufferStream(buffer) : file);
    if (!s) {
        riff_BufferClose(buffer);
        return QXDR_ERR_IO;
    }
    s->version = PRES_FILE_VERSION;
    int st = 0;
    long riff = riff_WriteHeader(s);
    if (riff < 0) st = int(riff);
    if (!st) st = pres_WriteBody(s, p, buffer);
    if (!st && riff_EndChunk(s, riff) != 0) st = QXDR_ERR_IO;
    if (!st && buffer && riff_BufferDrain(buffer) != 0) st = QXDR_ERR_IO;
    if (!st && bytes) *bytes = s->count;
    qxdr_destroy(s);
    riff_BufferClose(buffer);
    if (!st && std::fflush(file) != 0) st = QXDR_ERR_IO;
    if (!st) g_ws = WriteState{};
    return st;
}

// ---- reading -----------------------------------------------------------------------------------------
// False when memory runs out (the caller then destroys the presentation).
static bool pres_AfterRead(Presentation* p, bool make_current) {
    if (make_current) pres_SetCurrent(p);
    p->journal = undo_create(16);
    if (!p->journal) return false;
    undo_set_owner(p->journal, p);
    for (auto& l : p->view_lists)
        if (!(l = ll2_create())) return false;
    p->view_words[0] = 2;
    p->view_words[1] = 1;
    const PresImageHooks* ih = pres_ImageHooks();
    for (Ll2Node* n = p->scenes->head; n; n = n->next) {
        auto* sc = static_cast<Scene*>(n->data);
        if (!sc->thumbnail && !sc->thumbnail_stored && ih->image_create) {
            int w, h;
            pres_ThumbnailSize(&p->page, &w, &h);
            sc->thumbnail = ih->image_create(w, h, 256);
            sc->layer_flags |= SCENE_THUMB_STALE;
        }
        const PresDrawingHooks* dh = pres_DrawingHooks();
        if (dh->scene_placeholders) dh->scene_placeholders(sc, p->placeholders_hidden);
    }
    StyleSheet* ss = p->style->sheet;
    if (!ss->title_master) ss->title_master = pres_SceneNew(p, 0);
    if (!ss->scene_master) ss->scene_master = pres_SceneNew(nullptr, 1);
    if (!ss->title_master || !ss->scene_master) return false;
    Scene* sm = ss->scene_master;
    TextRecord* texts[3] = {sm->title, sm->subtitle, sm->footer};
    for (TextRecord* t : texts)
        if (t && t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    p->modified = 0;
    p->changed = 0;
    return true;
}

// Reads a file's chunks into the read state rs (empty): 0, or a failure
// whose reason is the last error when memory ran out.  *count gets the
// bytes read.
static int read_chunks(FILE* file, uint32_t* count, ReadState* rs) {
    pres_FileInit();
    pres_SetLastError("");
    QxdrStream* s = pres_ReadStream(file, rs);
    if (!s) {
        pres_SetLastError("not enough memory to read the file");
        return QXDR_ERR_NOMEM;
    }
    // Calls of other layers that still raise when memory runs out end the
    // read like any failed record.
    int st = 0;
    if (!pres_TryStep([&] { st = riff_ReadChunk(s, 0); })) {
        pres_SetLastError("not enough memory to read the file");
        st = QXDR_ERR_NOMEM;
    }
    if (count) *count = s->count;
    qxdr_destroy(s);
    return st;
}

static Presentation* read_file(FILE* file, uint32_t* bytes, bool make_current) {
    uint32_t count = 0;
    long start = std::ftell(file);
    ReadState rs{};
    int st = read_chunks(file, &count, &rs);
    // Earlier builds wrote object records without their link reference; a
    // file that fails is read once more in that form before it is called
    // damaged.  What reads is saved in today's form.
    const PresDrawingHooks* dh = pres_DrawingHooks();
    if (st != 0 && st != QXDR_ERR_NOMEM && start >= 0 && dh->object_records_without_links &&
        std::fseek(file, start, SEEK_SET) == 0) {
        std::string first = pres_LastError();
        pres_ReadStateFree(&rs, false);
        dh->object_records_without_links(1);
        int again = read_chunks(file, &count, &rs);
        dh->object_records_without_links(0);
        if (again == 0) st = 0;
        else pres_SetLastError(first.c_str());
    }
    if (st != 0 || !rs.pres) {
        if (st != 0 && !pres_LastError()[0]) pres_SetLastError("the file is damaged or not a presentation");
        pres_ReadStateFree(&rs, false);
        return nullptr;
    }
    Presentation* p = rs.pres;
    pres_SettleReadDrawings(pres_ReadScenes(&rs), pres_ReadSceneMaster(&rs));
    rs.pres = nullptr;
    pres_ReadStateFree(&rs, true);
    if (bytes) *bytes = count;
    Presentation* before = pres_Current();
    if (!pres_AfterRead(p, make_current)) {
        pres_Destroy(p);
        pres_SetCurrent(before);
        pres_SetLastError("not enough memory to read the file");
        return nullptr;
    }
    return p;
}

Presentation* pres_ReadFile(FILE* file, uint32_t* bytes) { return read_file(file, bytes, true); }
Presentation* pres_ReadFileAside(FILE* file, uint32_t* bytes) { return read_file(file, bytes, false); }

int pres_PreviewTitle(FILE* file, GlxChar** description) {
    pres_FileInit();
    long pos = std::ftell(file);
    ReadState rs{};
    QxdrStream* s = pres_ReadStream(file, &rs);
    int result = s ? QXDR_ERR_IO : QXDR_ERR_NOMEM;
    if (s && std::string(riff_ProbeStream(s)) == "RIFF ZEBF") {
        result = RiffSkip(s, riff_Id("prsh"));
        if (result == 0) {
            glx_StringFree(g_preview_description);
            g_preview_description = rs.description;
            rs.description = nullptr;
            if (description) *description = g_preview_description;
        } else if (result != QXDR_ERR_NOMEM) {
            result = QXDR_ERR_IO;
        }
    }
    if (s) qxdr_destroy(s);
    pres_ReadStateFree(&rs, false);
    std::fseek(file, pos, SEEK_SET);
    return result;
}

// ---- style files ------------------------------------------------------------------------------------
// Opened as every file to read: a file that cannot be opened is told
// (its notice says why); one whose size cannot be read, or shorter than
// the smallest style file, is passed over without a word.
FILE* pres_StyleFileOpen(const GlxChar* path) {
    FILE* f = ft_OpenFile(path);
    if (!f) return nullptr;
    if (ft_FileSize(f) < 1000) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

FILE* pres_StyleFileCreate(const GlxChar* path, unsigned mode) {
    // As every new file to write: never through another user's link, the
    // mode set on the open file.
    return ft_CreateFile(path, mode | 0600u);
}

void pres_StyleFileClose(FILE* file) {
    if (file) std::fclose(file);
}

int pres_StyleFileWrite(FILE* file, Style* style) {
    pres_FileInit();
    pres_SetLastError("");
    if (!style || !style->sheet || !style->sheet->scene_master || !style->sheet->title_master) return QXDR_ERR_IO;
    if (int st = pres_CheckWritable(nullptr, style)) return st;
    QxdrStream* s = qxdr_create(QXDR_ENCODE, file);
    if (!s) return QXDR_ERR_IO;
    s->version = PRES_FILE_VERSION;
    int st = 0;
    long riff = riff_WriteHeader(s);
    if (riff < 0) st = int(riff);
    long list = st ? long(QXDR_ERR_IO) : riff_BeginList(s, riff_Id("styl"));
    if (!st && list < 0) st = int(list);
    if (!st) st = pres_WriteStyleChunks(s, style);
    if (!st) st = riff_EndChunk(s, list);
    if (!st) st = riff_EndChunk(s, riff);
    qxdr_destroy(s);
    if (!st && std::fflush(file) != 0) st = QXDR_ERR_IO;
    return st;
}

Style* pres_StyleFileRead(FILE* file) {
    ReadState rs{};
    int st = read_chunks(file, nullptr, &rs);
    Style* style = nullptr;
    if (st == 0 && rs.style && !rs.pres) {
        style = rs.style;
        rs.style = nullptr;
    }
    pres_ReadStateFree(&rs, false);
    return style;
}

int pres_StyleFilePreview(const GlxChar* path, GlxChar** name, GlxImage** master_thumb,
                          GlxImage** title_thumb) {
    pres_FileInit();
    // No trace lines while a file is only looked at; the switch is put
    // back as it was (switched on, it would stay on for the rest of the
    // run after the styles dialog listed its files).
    struct Quiet {
        int was = dbg_trace_is_on();
        Quiet() { dbg_trace_off(); }
        ~Quiet() {
            if (was) dbg_trace_on();
        }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
    } quiet;
    if (name) *name = nullptr;
    if (master_thumb) *master_thumb = nullptr;
    if (title_thumb) *title_thumb = nullptr;
    FILE* f = pres_StyleFileOpen(path);
    if (!f) return QXDR_ERR_IO;
    ReadState rs{};
    QxdrStream* s = pres_ReadStream(f, &rs);
    int result = QXDR_ERR_IO;
    if (s && std::string(riff_ProbeStream(s)) == "RIFF ZEBF") {
        result = 0;
        if (name) {
            if (RiffSkip(s, riff_Id("stlh")) == 0) {
                *name = rs.style_name;
                rs.style_name = nullptr;
            } else {
                result = QXDR_ERR_IO;
            }
        }
        GlxImage** outs[2] = {master_thumb, title_thumb};
        static const char ids[2][2][5] = {{"mtnh", "mtnd"}, {"ttnh", "ttnd"}};
        for (int i = 0; i < 2 && result == 0; i++) {
            if (!outs[i]) continue;
            if (RiffSkip(s, riff_Id(ids[i][0])) != 0 || RiffSkip(s, riff_Id(ids[i][1])) != 0) {
                result = QXDR_ERR_IO;
                break;
            }
            if (rs.master[i]) {
                *outs[i] = pres_SceneThumbnail(rs.master[i]);
                rs.master[i]->thumbnail = nullptr;
            }
        }
    }
    if (s) qxdr_destroy(s);
    std::fclose(f);
    // Masters made only to hold the thumbnails are zero records.
    for (int i = 0; i < 2; i++)
        if (rs.master[i] && !rs.master[i]->charts && !rs.master[i]->title) {
            pres_SceneThumbnailDropStored(rs.master[i]);
            glx_MemFree(rs.master[i]);
            rs.master[i] = nullptr;
        }
    if (result != 0) {
        if (name && *name) {
            glx_StringFree(*name);
            *name = nullptr;
        }
    }
    pres_ReadStateFree(&rs, false);
    return result;
}

// ---- palette files ------------------------------------------------------------------------------------
int pres_PaletteFileWrite(FILE* file, Palette* palette) {
    pres_FileInit();
    QxdrStream* s = qxdr_create(QXDR_ENCODE, file);
    if (!s) return QXDR_ERR_IO;
    s->version = PRES_FILE_VERSION;
    int st = qxdr_palette_ref(s, &palette);
    qxdr_destroy(s);
    if (!st && std::fflush(file) != 0) st = QXDR_ERR_IO;
    return st ? QXDR_ERR_IO : 0;
}

Palette* pres_PaletteFileRead(FILE* file) {
    pres_FileInit();
    QxdrStream* s = qxdr_create(QXDR_DECODE, file);
    if (!s) return nullptr;
    s->version = PRES_FILE_VERSION;
    Palette* p = nullptr;
    int st = qxdr_palette_ref(s, &p);
    qxdr_destroy(s);
    if (st) return nullptr;
    return p;
}

int pres_PaletteName(FILE* file, GlxChar** name) {
    static GlxChar* kept = nullptr;
    long pos = std::ftell(file);
    glx_StringFree(kept);
    kept = nullptr;
    QxdrStream* s = qxdr_create(QXDR_DECODE, file);
    if (!s) return QXDR_ERR_NOMEM;
    s->version = PRES_FILE_VERSION;
    // A palette file begins with the reference flag 0 before the name.
    int32_t seen = 1;
    int st = qxdr_bool(s, &seen);
    if (!st && seen != 0) st = FAIL(QXDR_ERR_IO);
    if (!st) st = qxdr_kit_string(s, &kept);
    qxdr_destroy(s);
    std::fseek(file, pos, SEEK_SET);
    if (st == QXDR_ERR_NOMEM) return st;
    if (st || !kept) return QXDR_ERR_IO;
    if (name) *name = kept;
    return 0;
}
