// clip.h - clipboard and scene-copy transfer files of scenes, charts and
// bullets, and the selection lists that the outliner and sorter build.
//
// Transfer file: "CST " magic, version word, payload kind (0 scene,
// 1 chart, 2 bullet, 3 selection list), then the payload in the coding of
// the presentation file, all big-endian, one stream.
//
// Transfer files are private: made with mode 0600 under an unpredictable
// name in the user's temporary folder.  The clipboard carries only the
// file's name; a name read back from the clipboard is used only when it
// names one of our own transfer files (our folder, our name pattern, a
// plain file of this user).
#pragma once
#include <cstdint>
#include <string>
#include "core/ll2.h"
#include "core/qxdr.h"

struct Presentation;
struct Scene;

enum { CLIP_SCENE = 0, CLIP_CHART = 1, CLIP_BULLET = 2, CLIP_SELECTION = 3 };
enum { SEL_SCENE = 0, SEL_CHART = 3, SEL_BULLET = 6 };

struct SelEntry {
    int32_t kind;       // SEL_SCENE, SEL_CHART, SEL_BULLET
    void*   item;
};

SelEntry* clip_SelEntryNew(int32_t kind, void* item);
void      clip_SelEntryFree(SelEntry* e);
int32_t   clip_SelFirstKind(Ll2List* list);
int       clip_SelContains(int32_t kind, void* item, Presentation* p, Ll2List* list);
// The Add calls return 0, or QXDR_ERR_NOMEM with the list unchanged.
int       clip_SelAddScene(Scene* s, Presentation* p, Ll2List* list);
int       clip_SelAddChart(struct SceneChart* c, Presentation* p, Ll2List* list);
int       clip_SelAddBullet(struct Bullet* b, Presentation* p, Ll2List* list);
int       qxdr_sel_entry(QxdrStream* s, SelEntry** pp);

int    clip_WriteClipboard(void* item, int32_t kind);
int    clip_ReadClipboard(void** item, int32_t* kind, Presentation* p);
Scene* pres_SceneCopy(Presentation* p, Scene* s);
// The same with the reason of a failure: 0 with the copy in *out, or a
// status (QXDR_ERR_NOMEM when memory ran out) with *out null.
int    pres_SceneCopyInto(Presentation* p, Scene* s, Scene** out);

// The clipboard bridge of the vector editor: publishes the transfer
// file's name under the private format and gives it back.  Without a
// bridge the name is kept inside the process.
struct ClipBridgeHooks {
    int  (*publish)(const char* path);          // 0 on success
    int  (*fetch)(std::string* path);           // 0 when the private format is there
};
static_assert(sizeof(ClipBridgeHooks) == 2 * sizeof(void*), "ClipBridgeHooks slots");
void clip_SetBridgeHooks(const ClipBridgeHooks* hooks);
// 1 when the path names one of our transfer files.
int  clip_IsOurTransferFile(const std::string& path);

// What the clipboard offers a paste: CLIP_OFFER_NONE when it names no
// transfer file of ours (empty, text, a name another program planted),
// CLIP_OFFER_READY when it names one that reads whole, CLIP_OFFER_DAMAGED
// when it names one of ours that does not read (damaged, cut short, or
// written by a later version).  The shell asks after a failed paste, to
// tell the user why nothing was pasted.
enum { CLIP_OFFER_NONE = 0, CLIP_OFFER_READY = 1, CLIP_OFFER_DAMAGED = 2 };
int  clip_ClipboardOffer();
