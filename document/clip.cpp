// clip.cpp - transfer files of scenes, charts and bullets, selection lists
// and the in-process deep copy of a scene.
#include "document/clip.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "document/pres_file.h"
#include "document/pres_hooks.h"
#include "document/pres_try.h"
#include "core/qxdr_container.h"
#include "kit/glx.h"


// Codes scenes, charts, bullets and selection lists to and from a stream with one header and one
// payload routine for both directions. Writing goes through a private temporary file whose name is
// handed to the bridge, or kept in g_published without one; reading fetches that name, checks that
// the file is ours, decodes it and drops copied master drawings. The scene copy runs the same
// header and scene coding over memory. Selection lists keep the rule that no entry lies inside
// another entry's scene or chart. The bridge hooks and the two remembered names are process-wide
// state.
#define FAIL(st) KV_DAMAGE("qxdr", (st))
#define TRY(expr) QXDR_TRY("qxdr", (expr))

namespace {
const uint32_t kMagic = 0x43535420u;     // "CST "
ClipBridgeHooks g_bridge{};
std::string g_published;                 // the name published without a bridge
std::string g_last_written;              // our last clipboard file, removed on the next write

// clip_IsOurTransferFile compares names with this folder, so it has to be the one
// glx_TempFileCreate writes to. Trailing slashes go because the caller adds its own: "/tmp/" and
// "/tmp" both end up as "/tmp/".
std::string clip_TempFolder() {
    GlxPath* p = glx_TempDirectory();
    std::string d = p ? glx_PathToStd(p) : std::string("/tmp");
    glx_PathDestroy(p);
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

int clip_SelElem(QxdrStream* s, void* slot) { return qxdr_sel_entry(s, static_cast<SelEntry**>(slot)); }

// The stream's direction decides whether this writes, reads or frees, so item is a pointer to the
// payload pointer in all three cases. A kind from a file is checked nowhere earlier: 7, say, falls
// through to QXDR_ERR_TYPE.
int clip_Payload(QxdrStream* s, void** item, int32_t kind) {
    switch (kind) {
    case CLIP_SCENE: return qxdr_scene(s, reinterpret_cast<Scene**>(item));
    case CLIP_CHART: return qxdr_chart_owned(s, reinterpret_cast<SceneChart**>(item));
    case CLIP_BULLET: return qxdr_bullet(s, reinterpret_cast<Bullet**>(item));
    case CLIP_SELECTION: return qxdr_list(s, reinterpret_cast<Ll2List**>(item), clip_SelElem);
    default: return FAIL(QXDR_ERR_TYPE);
    }
}

// Whether a decoded payload has everything a paste needs: the item itself
// and, in a selection, an item behind every entry.
bool clip_PayloadComplete(void* item, int32_t kind) {
    if (!item) return false;
    if (kind != CLIP_SELECTION) return true;
    for (Ll2Node* n = static_cast<Ll2List*>(item)->head; n; n = n->next) {
        auto* e = static_cast<SelEntry*>(n->data);
        if (!e || !e->item) return false;
    }
    return true;
}

// The order magic, version, kind must match clip_ReadHeader. kind is a by-value copy, so passing
// its address to the coder leaves the caller's variable alone.
int clip_WriteHeader(QxdrStream* s, int32_t kind) {
    int32_t magic = int32_t(kMagic), version = int32_t(PRES_FILE_VERSION);
    TRY(qxdr_int(s, &magic));
    s->version = PRES_FILE_VERSION;
    TRY(qxdr_int(s, &version));
    TRY(qxdr_int(s, &kind));
    return 0;
}

int clip_ReadHeader(QxdrStream* s, int32_t* kind) {
    int32_t magic = 0, version = 0;
    if (qxdr_int(s, &magic) || uint32_t(magic) != kMagic) return -1;
    // Compared unsigned, so a negative version becomes a huge number and is refused along with
    // later ones; older versions pass.
    if (qxdr_int(s, &version) || uint32_t(version) > PRES_FILE_VERSION) return -1;
    // Set before the payload is read, so that it is decoded under the version the file was written
    // with.
    s->version = uint32_t(version);
    if (qxdr_int(s, kind)) return -1;
    return 0;
}

}  // namespace

// The hooks are copied, so the caller's struct need not outlive the call; null goes back to the
// in-process name. publish and fetch are tested separately, so a bridge has to supply both for a
// written name to be found again.
void clip_SetBridgeHooks(const ClipBridgeHooks* h) { g_bridge = h ? *h : ClipBridgeHooks{}; }

int clip_IsOurTransferFile(const std::string& path) {
    std::string folder = clip_TempFolder() + "/";
    if (path.compare(0, folder.size(), folder) != 0) return 0;
    std::string base = path.substr(folder.size());
    // A further slash would lead into a subfolder or through "..", so the rest must be a bare file
    // name.
    if (base.find('/') != std::string::npos) return 0;
    // Ten is the length of "kvclip" plus ".qve"; the minimum keeps prefix and suffix from
    // overlapping in a shorter name.
    if (base.compare(0, 6, "kvclip") != 0 || base.size() < 10 ||
        base.compare(base.size() - 4, 4, ".qve") != 0)
        return 0;
    struct stat st{};
    // lstat judges the name itself, so a symbolic link is refused even when its target is a plain
    // file.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // Any permission bit for group or others refuses the file: 0600 passes, 0640 does not.
    if (st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return 0;
    return 1;
}

// ---- selection lists ------------------------------------------------------------------
SelEntry* clip_SelEntryNew(int32_t kind, void* item) {
    auto* e = static_cast<SelEntry*>(glx_MemTryAllocZeroed(sizeof(SelEntry)));
    if (!e) return nullptr;
    e->kind = kind;
    e->item = item;
    return e;
}

// Frees the entry alone. In lists built by the Add calls the item still belongs to the
// presentation; clip_FreePayload is the one that destroys items too.
void clip_SelEntryFree(SelEntry* e) { glx_MemFree(e); }

// An empty or null list gives 0, which is also SEL_SCENE, so a caller has to test for emptiness
// separately.
int32_t clip_SelFirstKind(Ll2List* list) {
    return list && list->head ? static_cast<SelEntry*>(list->head->data)->kind : 0;
}

// An item counts as contained when it or something that holds it is listed: a bullet is found
// through its chart or its scene. The set holds the item and its holders, compared by pointer.
int clip_SelContains(int32_t kind, void* item, Presentation* p, Ll2List* list) {
    if (!list || !list->head) return 0;
    void* set[3] = {nullptr, nullptr, nullptr};
    if (kind == SEL_SCENE) {
        set[0] = item;
    } else if (kind == SEL_CHART) {
        set[0] = item;
        set[1] = pres_SceneOfChart(p, static_cast<SceneChart*>(item));
    } else if (kind == SEL_BULLET) {
        set[0] = item;
        SceneChart* c = pres_ChartOfBullet(p, static_cast<Bullet*>(item));
        set[1] = c;
        set[2] = c ? pres_SceneOfChart(p, c) : nullptr;
    } else {
        return 0;
    }
    for (Ll2Node* n = list->head; n; n = n->next) {
        void* it = static_cast<SelEntry*>(n->data)->item;
        // Holders that were not found stay null and must not match an entry whose item is null.
        for (void* x : set)
            if (x && x == it) return 1;
    }
    return 0;
}

static void clip_RemoveWhere(Ll2List* list, bool (*match)(SelEntry*, void*, Presentation*), void* what,
                             Presentation* p) {
    for (Ll2Node* n = list->head; n;) {
        // Taken before the removal, since the node may be gone afterwards.
        Ll2Node* next = n->next;
        auto* e = static_cast<SelEntry*>(n->data);
        if (match(e, what, p)) {
            ll2_remove(list, n, nullptr, nullptr);
            clip_SelEntryFree(e);
        }
        n = next;
    }
}

// Appends a new entry; the list is unchanged when memory runs out.
static int clip_SelAppend(Ll2List* list, int32_t kind, void* item) {
    SelEntry* e = clip_SelEntryNew(kind, item);
    if (e && ll2_append(list, e)) return 0;
    clip_SelEntryFree(e);
    return QXDR_ERR_NOMEM;
}

int clip_SelAddScene(Scene* s, Presentation* p, Ll2List* list) {
    if (clip_SelContains(SEL_SCENE, s, p, list)) return 0;
    // The entry goes in first, so a failure leaves the list as it was.
    if (clip_SelAppend(list, SEL_SCENE, s) != 0) return QXDR_ERR_NOMEM;
    // Charts and bullets inside the new scene are now covered by it and leave the list. The new
    // entry is already in the list but has kind SEL_SCENE, so neither test matches it.
    clip_RemoveWhere(list, [](SelEntry* x, void* what, Presentation* pp) {
        auto* sc = static_cast<Scene*>(what);
        if (x->kind == SEL_CHART) return pres_SceneHoldsChart(static_cast<SceneChart*>(x->item), sc) != 0;
        if (x->kind == SEL_BULLET) return pres_SceneHoldsBullet(static_cast<Bullet*>(x->item), sc) != 0;
        (void)pp;
        return false;
    }, s, p);
    return 0;
}

int clip_SelAddChart(SceneChart* c, Presentation* p, Ll2List* list) {
    if (clip_SelContains(SEL_CHART, c, p, list)) return 0;
    if (clip_SelAppend(list, SEL_CHART, c) != 0) return QXDR_ERR_NOMEM;
    // With bullets b1 of this chart and b2 of another listed, adding the chart leaves b2 and the
    // chart.
    clip_RemoveWhere(list, [](SelEntry* x, void* what, Presentation* pp) {
        return x->kind == SEL_BULLET &&
               pres_ChartOfBullet(pp, static_cast<Bullet*>(x->item)) == static_cast<SceneChart*>(what);
    }, c, p);
    return 0;
}

// Nothing is narrower than a bullet, so no entries have to be removed after the append.
int clip_SelAddBullet(Bullet* b, Presentation* p, Ll2List* list) {
    if (clip_SelContains(SEL_BULLET, b, p, list)) return 0;
    return clip_SelAppend(list, SEL_BULLET, b);
}

static int clip_SelBody(QxdrStream* s, void* v) {
    auto* e = static_cast<SelEntry*>(v);
    TRY(qxdr_type_code(s, QXDR_TC_SELECTION));
    // The kind comes before the item because decoding chooses the item's coder by it.
    TRY(qxdr_int(s, &e->kind));
    switch (e->kind) {
    case SEL_SCENE: TRY(qxdr_scene(s, reinterpret_cast<Scene**>(&e->item))); break;
    case SEL_CHART: TRY(qxdr_chart_owned(s, reinterpret_cast<SceneChart**>(&e->item))); break;
    case SEL_BULLET: TRY(qxdr_bullet(s, reinterpret_cast<Bullet**>(&e->item))); break;
    // An unknown kind has no item to code; when read, the null item makes clip_PayloadComplete
    // refuse the whole list.
    default: e->item = nullptr; break;
    }
    return 0;
}

int qxdr_sel_entry(QxdrStream* s, SelEntry** pp) {
    return pres_QxdrOwned(s, reinterpret_cast<void**>(pp), [](QxdrStream* st, void** p) {
        return qxdr_reference(st, p, sizeof(SelEntry), clip_SelBody);
    });
}

// ---- clipboard ------------------------------------------------------------------------------
int clip_WriteClipboard(void* item, int32_t kind) {
    if (kind < CLIP_SCENE || kind > CLIP_SELECTION) return QXDR_ERR_TYPE;
    pres_ModelInit();
    std::string path;
    int fd = glx_TempFileCreate(nullptr, "kvclipXXXXXX.qve", &path);
    if (fd < 0) return -1;
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
    int st = s ? 0 : -1;
    if (!st && clip_WriteHeader(s, kind) != 0) st = -1;
    if (!st) st = clip_Payload(s, &item, kind);
    if (s) qxdr_destroy(s);
    // Buffered data may reach the disk only here, so a failed close counts as a failed write. It
    // also comes before publishing, so that a reader finds the file complete.
    if (std::fclose(f) != 0 && !st) st = -1;
    if (!st) {
        if (g_bridge.publish) st = g_bridge.publish(path.c_str()) ? -1 : 0;
        else g_published = path;
    }
    if (st) {
        ::unlink(path.c_str());
        return st;
    }
    // The previous file goes only once the new name is published; until then the clipboard may
    // still point to it.
    if (!g_last_written.empty() && g_last_written != path) ::unlink(g_last_written.c_str());
    g_last_written = path;
    return 0;
}

namespace {

// Fetches the name the clipboard holds: empty when there is none.
std::string clip_FetchName() {
    std::string path;
    if (g_bridge.fetch) {
        // A failed fetch may have left text in path, which must not pass for a name.
        if (g_bridge.fetch(&path) != 0) path.clear();
    } else {
        path = g_published;
    }
    return path;
}

// A scene read from a transfer file brings a copy of the master drawing
// it showed, which no record owns and which would show the master as it
// was when copied: it is destroyed and the scenes show their
// presentation's scene master, as a scene read from a file does (there
// only the scene master's drawing is kept as a master drawing).  A drawing
// that is also a copied scene's own stays with that scene.
void clip_ForgetMasterDrawingsOf(Scene* const* scenes, size_t count) {
    // Several scenes can show the same master drawing; each is collected once so that it is
    // destroyed once.
    std::vector<Vrect*> masters;
    for (size_t i = 0; i < count; i++) {
        Vrect* m = scenes[i] ? scenes[i]->master_drawing : nullptr;
        if (m && std::find(masters.begin(), masters.end(), m) == masters.end()) masters.push_back(m);
    }
    for (size_t i = 0; i < count; i++)
        if (scenes[i]) scenes[i]->master_drawing = nullptr;
    const PresDrawingHooks* h = pres_DrawingHooks();
    for (Vrect* m : masters) {
        bool owned = false;
        // If scenes A and B both showed M and M is also B's own drawing, M survives with B;
        // otherwise it is destroyed here.
        for (size_t i = 0; i < count; i++) owned = owned || (scenes[i] && scenes[i]->drawing == m);
        if (!owned && h->vrect_destroy) h->vrect_destroy(m);
    }
}

void clip_ForgetCopiedMasterDrawings(void* item, int32_t kind) {
    std::vector<Scene*> scenes;
    if (kind == CLIP_SCENE) {
        scenes.push_back(static_cast<Scene*>(item));
    } else if (kind == CLIP_SELECTION && item) {
        for (Ll2Node* n = static_cast<Ll2List*>(item)->head; n; n = n->next) {
            auto* e = static_cast<SelEntry*>(n->data);
            if (e && e->kind == SEL_SCENE) scenes.push_back(static_cast<Scene*>(e->item));
        }
    }
    clip_ForgetMasterDrawingsOf(scenes.data(), scenes.size());
}

// Reads the transfer file at path: 0 with the payload in *item, -1 when it
// cannot be opened or its header is refused, else the payload's status.
int clip_ReadFile(const std::string& path, void** item, int32_t* kind, Presentation* p) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    QxdrStream* s = qxdr_create(QXDR_DECODE, f);
    if (!s) {
        std::fclose(f);
        return -1;
    }
    // Set before decoding; without a presentation, as in clip_ClipboardOffer, the payload is read
    // with a null palette.
    s->palette = p && p->style && p->style->sheet ? p->style->sheet->palette : nullptr;
    int32_t k = -1;
    int st = clip_ReadHeader(s, &k);
    if (!st) {
        *kind = k;
        void* got = nullptr;
        st = clip_Payload(s, &got, k);
        // The writer never writes a null payload or a null selection entry:
        // such a file is damaged, and what it held is freed here.
        if (!st && !clip_PayloadComplete(got, k)) {
            // Running the same coder in the free direction releases a partly filled payload,
            // missing items included.
            s->dir = QXDR_FREE;
            clip_Payload(s, &got, k);
            st = QXDR_ERR_IO;
        }
        if (!st) {
            clip_ForgetCopiedMasterDrawings(got, k);
            *item = got;
        }
    }
    qxdr_destroy(s);
    std::fclose(f);
    return st;
}

void clip_FreePayload(void* item, int32_t kind) {
    auto free_entry = [](SelEntry* e) {
        if (e->kind == SEL_SCENE) pres_SceneDestroy(static_cast<Scene*>(e->item));
        else if (e->kind == SEL_CHART) pres_ChartDestroy(static_cast<SceneChart*>(e->item));
        else if (e->kind == SEL_BULLET) pres_BulletDestroy(static_cast<Bullet*>(e->item));
        clip_SelEntryFree(e);
    };
    if (!item) return;
    if (kind == CLIP_SCENE) pres_SceneDestroy(static_cast<Scene*>(item));
    else if (kind == CLIP_CHART) pres_ChartDestroy(static_cast<SceneChart*>(item));
    else if (kind == CLIP_BULLET) pres_BulletDestroy(static_cast<Bullet*>(item));
    else if (kind == CLIP_SELECTION) {
        auto* list = static_cast<Ll2List*>(item);
        // free_entry releases the entry but not the node, so n->next is still valid; ll2_destroy
        // then gets no callbacks because the data is gone.
        for (Ll2Node* n = list->head; n; n = n->next) free_entry(static_cast<SelEntry*>(n->data));
        ll2_destroy(list, nullptr, nullptr);
    }
}

}  // namespace

int clip_ReadClipboard(void** item, int32_t* kind, Presentation* p) {
    *item = nullptr;
    pres_ModelInit();
    // The name may come from any program on the display: only one of our
    // own transfer files is opened.
    std::string path = clip_FetchName();
    if (path.empty() || !clip_IsOurTransferFile(path)) return -1;
    return clip_ReadFile(path, item, kind, p);
}

int clip_ClipboardOffer() {
    pres_ModelInit();
    std::string path = clip_FetchName();
    if (path.empty() || !clip_IsOurTransferFile(path)) return CLIP_OFFER_NONE;
    void* item = nullptr;
    int32_t kind = -1;
    // The file is decoded in full and thrown away, since only that shows it reads whole. Any
    // failure counts as damaged, even a file that cannot be opened.
    if (clip_ReadFile(path, &item, &kind, nullptr) != 0) return CLIP_OFFER_DAMAGED;
    clip_FreePayload(item, kind);
    return CLIP_OFFER_READY;
}

// ---- scene copy -------------------------------------------------------------------------------
// The copy is the scene encoded as a transfer file and decoded again, both
// in memory: no temporary file, no disk.
int pres_SceneCopyInto(Presentation* p, Scene* scene, Scene** out) {
    *out = nullptr;
    if (!scene) return QXDR_ERR_IO;
    pres_ModelInit();
    char* buf = nullptr;
    size_t size = 0;
    FILE* mem = ::open_memstream(&buf, &size);
    if (!mem) return QXDR_ERR_NOMEM;
    QxdrStream* s = qxdr_create(QXDR_ENCODE, mem);
    int st = s ? clip_WriteHeader(s, CLIP_SCENE) : QXDR_ERR_NOMEM;
    // A false return from pres_TryStep means the step was cut short, so st was not set by the
    // coder and is set here.
    if (!st && !pres_TryStep([&] { st = qxdr_scene(s, &scene); })) st = QXDR_ERR_NOMEM;
    // Asked while the stream still exists; it bounds what the decoder may read.
    long end = !st && s ? qxdr_getpos(s) : -1;
    if (s) qxdr_destroy(s);
    // buf and size are only dependable after the memory stream is flushed or closed, so they are
    // not used before this.
    if (std::fclose(mem) != 0 && !st) st = QXDR_ERR_IO;
    if (!st && (end <= 0 || size_t(end) > size)) st = QXDR_ERR_IO;
    Scene* copy = nullptr;
    FILE* in = !st ? ::fmemopen(buf, size_t(end), "rb") : nullptr;
    if (!st && !in) st = QXDR_ERR_NOMEM;
    if (in) {
        s = qxdr_create(QXDR_DECODE, in);
        if (!s) st = QXDR_ERR_NOMEM;
        if (s) {
            s->palette = p && p->style && p->style->sheet ? p->style->sheet->palette : nullptr;
            int32_t kind = -1;
            if (clip_ReadHeader(s, &kind) != 0 || kind != CLIP_SCENE) st = QXDR_ERR_IO;
            if (!st && !pres_TryStep([&] { st = qxdr_scene(s, &copy); })) st = QXDR_ERR_NOMEM;
            if (st) copy = nullptr;
            qxdr_destroy(s);
        }
        std::fclose(in);
    }
    // open_memstream leaves the buffer to its caller; it is freed only after the reading stream
    // over it is closed.
    std::free(buf);
    if (!st && !copy) st = QXDR_ERR_IO;
    if (copy) clip_ForgetMasterDrawingsOf(&copy, 1);
    if (copy) {
        // The copy keeps the original's id and number, so a caller that puts both in one
        // presentation has to deal with the duplicates.
        copy->id = scene->id;
        copy->number = scene->number;
        copy->layer_flags = scene->layer_flags;
        copy->label = glx_StringTryDup(scene->label);
        // A scene without a label is fine; only a label that could not be duplicated fails the
        // copy.
        if (scene->label && !copy->label) {
            pres_SceneDestroy(copy);
            copy = nullptr;
            st = QXDR_ERR_NOMEM;
        }
    }
    *out = copy;
    return st;
}

// Null covers every failure; callers that need the reason use pres_SceneCopyInto.
Scene* pres_SceneCopy(Presentation* p, Scene* scene) {
    Scene* copy = nullptr;
    pres_SceneCopyInto(p, scene, &copy);
    return copy;
}
