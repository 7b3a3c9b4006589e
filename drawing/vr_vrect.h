// vr_vrect.h - Vrects (the container of one vector drawing), their
// operation vector, properties, Vrect managers, drawing files, and the
// storing and pasting of drawings.
//
// Ownership:
//  - A Vrect owns its clip path, its object list (the top-level objects,
//    destroyed with it), one reference to its attribute set ("frame
//    default"), its properties unless their shared bit 0x2 says a manager
//    owns them, and its object manager unless it is its manager's shared
//    one.
//  - A VrectManager owns its default properties, one reference to its
//    attribute set ("global default") and its member set (not the member
//    Vrects' records: vr_mgr_Destroy destroys the remaining members from a
//    snapshot, never walking the shrinking set).  Its shared object
//    manager belongs to whoever created the manager (the reader).
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/lru.h"
#include "drawing/ob_object.h"

struct Vrect;
struct VrectManager;

struct VrectProps {
    uint32_t flags;          // 0x1, 0x2 (shared) on a manager's record
    float setting1;          // 0.01
    float setting2;          // 1.0
    float setting3;          // 10.0
    float rotation_step;     // 15.0
    float setting4;          // 10.0
    float setting5;          // 10.0
    float grid[2];           // 9.0, 9.0
    int32_t setting6;        // 3
    float default_size[2];   // 50.0, 50.0
    int32_t transform_locks; // 128
    int32_t transform_class; // 0
    int32_t setting7;        // 8
};
static_assert(sizeof(VrectProps) == 15 * 4, "VrectProps holds fifteen words");

struct VrectOps {
    Vrect* (*copy_vrect)(Vrect* v, VrectManager* target);                 // 0
    int (*destroy_vrect)(Vrect* v);                                       // 1
    int (*attach_edit_state)(Vrect* v);                                   // 2
    int (*detach_edit_state)(Vrect* v);                                   // 3
    int (*begin_editing)(Vrect* v);                                       // 4
    int (*end_editing)(Vrect* v);                                         // 5
    int (*load_stream)(FILE* f, Vrect* v, Ll2List** out);                 // 6
    int (*store_objects)(FILE* f, Vrect* v, Ll2List* objects);            // 7
    int (*copy_selection)(Vrect* v);                                      // 8
    int (*paste_clipboard)(Vrect* v);                                     // 9
    int (*add_objects)(Vrect* v, Ll2List* objects, int enter);            // 10
};
static_assert(sizeof(VrectOps) == 11 * sizeof(void*), "VrectOps has eleven slots");

enum : uint32_t {
    VR_PAGE_DEFINED = 0x1,
    VR_EDIT_ATTACHED = 0x4,
    VR_EDITING = 0x8,
    VR_IN_USE = 0x20,
    VR_EDITOR_FLAG = 0x40,
};

struct Vrect {
    uint32_t flags;
    float world[4];
    float page[4];
    PathRecord* clip;             // owned
    VrectProps* props;            // owned unless flags & 0x2
    AttrSet* attrs;               // one reference, "frame default"
    VrectManager* manager;
    ObjectManager* obm;           // own, or the manager's shared one
    Ll2List* objects;             // top-level objects (owned)
    const VrectOps* ops;
    void* edit_state;
    int32_t editor_words[4];
    // The editor's set of views showing this drawing: made, owned and
    // freed by the editor (through its destroy operation); null until a
    // view shows the drawing.
    struct VrectViews* views;
};

struct VrectManager {
    uint32_t flags;               // 0x1 made; 0x2 check-out cache off
    HashTable* members;           // Vrect*, by address
    VrectProps* props;            // shared record (flags 0x3), owned
    AttrSet* attrs;               // "global default", one reference
    ObjectManager* obm;           // shared object manager (not owned)
    LruCache* cache;              // check-out cache, capacity 5
};

// ---- operation vector, creation, copy, destruction ----------------------------
// The table of every Vrect made or read from now on: the drawing model's
// own, or the one an editor registered with vr_SetOps (null: the model's
// own again).  vr_ModelOps is always the model's own.
const VrectOps* vr_Ops();
const VrectOps* vr_ModelOps();
void vr_SetOps(const VrectOps* ops);
Vrect* vr_New(VrectManager* m);
Vrect* vr_NewWithOps(VrectManager* m, const VrectOps* ops);
void vr_Init(Vrect* v);
Vrect* vr_Copy(Vrect* v, VrectManager* m);
int vr_Destroy(Vrect* v);
int vr_StopEditing(Vrect* v);
int vr_DropEditState(Vrect* v);
int vr_Deactivate(Vrect* v);
Vrect* vr_CopyOp(Vrect* v, VrectManager* m);
int vr_DestroyOp(Vrect* v);
int32_t vr_SetEditorWord(Vrect* v, int32_t word);

// ---- geometry -------------------------------------------------------------------
void vr_PageSize(const Vrect* v, float* w, float* h);
void vr_SetPageSize(Vrect* v, float w, float h);
int vr_SetClipPath(Vrect* v, const PathRecord* path);
void vr_PageBounds(const Vrect* v, float out[4]);
void vr_PageCentre(const Vrect* v, float* x, float* y);
void vr_PageExtent(const Vrect* v, float* w, float* h);

// ---- objects --------------------------------------------------------------------------
int vr_AddObjects(Vrect* v, Ll2List* objects, int enter);
int vr_AddObjectsOp(Vrect* v, Ll2List* objects, int enter);
void vr_ObjectObserver(DrawObject* o, void* vrect, uint32_t flags, const void* args);
// Told when an object the drawing lists is destroyed, before it is freed:
// whatever else refers to it through the drawing (the editor's selections)
// lets go of it.  Set by the editor; empty: nothing.
void vr_SetObjectGone(void (*gone)(Vrect* drawing, DrawObject* object));
int vr_ObserveObject(DrawObject* o, Vrect* v);
int vr_ObserveObjects(Vrect* v);
int vr_mgr_ObserveAll(VrectManager* m);
int vr_DestroyObjects(Vrect* v);

Ll2List* vr_ListNew();
int vr_ListFree(Ll2List* list);
Ll2Node* vr_ListInsertAfter(Ll2List* list, Ll2Node* node, DrawObject* o);
Ll2Node* vr_ListInsertBefore(Ll2List* list, Ll2Node* node, DrawObject* o);
int vr_ListRemove(Ll2List* list, Ll2Node* node);
int vr_ListSetData(Ll2List* list, Ll2Node* node, DrawObject* o);
int vr_ListForEach(Ll2List* list, int (*fn)(DrawObject*, void*), void* user);
int vr_ListForEachNode(Ll2List* list, int (*fn)(DrawObject*, void*, Ll2Node*), void* user);
int vr_ListAppendObjects(Ll2List* list, Ll2List* objects);
Ll2Node* vr_ListFind(Ll2List* list, const DrawObject* o);

// ---- properties --------------------------------------------------------------------
VrectProps* vr_DefaultProps();
VrectProps* vr_CopyProps(const VrectProps* p);
void vr_FreeProps(VrectProps* p);
int vr_OwnProps(Vrect* v);

// ---- managers --------------------------------------------------------------------------
VrectManager* vr_Manager(const Vrect* v);
int vr_MoveToManager(VrectManager* m, Vrect* v);
int vr_Detach(Vrect* v);
void vr_SetCurrent(Vrect* v);
Vrect* vr_Current();
int vr_Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

VrectManager* vr_mgr_New();
int vr_mgr_EnsureProps(VrectManager* m);
void vr_mgr_Destroy(VrectManager* m);
int vr_mgr_Add(VrectManager* m, Vrect* v);
int vr_mgr_Remove(VrectManager* m, Vrect* v);
ObjectManager* vr_mgr_ObjectManager(const VrectManager* m);
VrectProps* vr_mgr_Props(const VrectManager* m);
AttrSet* vr_mgr_AttrSet(const VrectManager* m);
void vr_mgr_SetFlags(VrectManager* m, uint32_t flags);
int vr_mgr_Nop();
void vr_mgr_ForEach(VrectManager* m, void (*fn)(Vrect*, void*), void* user);
int vr_mgr_Dump(FILE* stream, VrectManager* m);
int vr_mgr_MergeObjectManagers(VrectManager* m);
int vr_mgr_CheckOut(VrectManager* m, Vrect* v);
int vr_mgr_CheckIn(VrectManager* m, Vrect* v);
int vr_mgr_Uncache(VrectManager* m, Vrect* v, int deactivate);
int vr_mgr_DropIfIdle(uint32_t manager_flags, Vrect* v);
uint32_t vr_mgr_Count(const VrectManager* m);

// ---- drawing files and records ---------------------------------------------------------
extern int vr_paste_flag;           // set while pasted data is read
extern int vr_selection_copy_flag;  // set while the editor writes its selection
typedef int (*ObHostDataCoder)(QxdrStream* s, LinkRecord** rec);
void ob_SetHostDataCoder(ObHostDataCoder coder);
// 1: object records are read and written without the host-data reference
// (the form of files from builds before link records were coded); 0: with.
void ob_SetHostDataSkipped(int on);

int vr_QxdrVrect(QxdrStream* s, Vrect* v);
// Objects a drawing's record leaves out of its list when it is written:
// each is written by the record it shows instead (a chart's picture, with
// its chart) and put back on the drawing when that record is read.  The
// drawing itself is not changed by the write.  Set by the layer that owns
// such records; without it every listed object is written.
void vr_SetWrittenApart(int (*apart)(Vrect* drawing, DrawObject* object));
int vr_QxdrVrectRef(QxdrStream* s, Vrect** v);
int vr_QxdrVrectForCopy(QxdrStream* s, Vrect** v);
int vr_QxdrManager(QxdrStream* s, VrectManager* m);
int vr_QxdrManagerRef(QxdrStream* s, VrectManager** m);
int vr_QxdrProps(QxdrStream* s, VrectProps* p);
int vr_QxdrPropsPair(QxdrStream* s, float* pair);
int vr_QxdrPropsTail(QxdrStream* s, VrectProps* p);
int vr_QxdrPropsRef(QxdrStream* s, VrectProps** p);
int ob_QxdrAttrSet(QxdrStream* s, AttrSet* set);
int ob_QxdrAttrSetRef(QxdrStream* s, AttrSet** set);
int ob_QxdrObject(QxdrStream* s, DrawObject* o);
int ob_QxdrObjectRef(QxdrStream* s, DrawObject** o);
// A text object read so far by the decode stream that owns `text` gives
// that ownership up and only shows the text (0x20); 1 when one did.
int ob_QxdrDisownText(QxdrStream* s, const TextRecord* text);
// The reverse, for a record that took the text and is freed by the clean-up
// of a failed decode while the text lives on: the text object that first
// read the text (the oldest of this stream showing it) owns it again.
// 1 when one did, else 0.
int ob_QxdrReownText(QxdrStream* s, const TextRecord* text);
int ob_QxdrObjectManager(QxdrStream* s, ObjectManager* m);
int ob_QxdrObjectManagerRef(QxdrStream* s, ObjectManager** m);

int vr_file_write(FILE* f, Vrect* v, uint32_t* count);
Vrect* vr_file_read(FILE* f, uint32_t* count);
int ob_list_file_write(FILE* f, Ll2List* objects, uint32_t* count);
Ll2List* ob_list_file_read(FILE* f, uint32_t* count);

// Destroys what a successful read of a drawing file returned.
void vr_DestroyRead(Vrect* v);
void ob_DestroyReadList(Ll2List* objects);

// ---- storing and pasting -----------------------------------------------------------------
int vr_StoreObjects(FILE* f, Vrect* v, Ll2List* objects);
int vr_StoreSetUp(Vrect* v, ObjectManager** temp, Ll2List* objects);
int vr_StoreCleanUp(Vrect* v, ObjectManager* temp, Ll2List* objects);
ObjectManager* vr_StoreSwap(Vrect* v, ObjectManager* temp);
int vr_StoreUnswap(Vrect* v, ObjectManager* previous, ObjectManager* temp);
int vr_StoreVrect(FILE* f, Vrect* v);
int vr_LoadStream(FILE* f, Vrect* v, Ll2List** out);
int vr_LoadObjects(FILE* f, Vrect* v, Ll2List** out);
int vr_LoadVrect(FILE* f, Vrect* v, Ll2List** out);
Vrect* vr_ReadVrect(FILE* f, VrectManager* m);
int vr_StoreObjectsVia(FILE* f, Vrect* v, Ll2List* objects);
int vr_LoadStreamVia(FILE* f, Vrect* v, Ll2List** out);

// ---- start-up ------------------------------------------------------------------------------
// The drawing model's start-up: Vrect operations, every object kind, and
// the drawing hooks of the presentation files.  0 or -1.
int dr_Init();
