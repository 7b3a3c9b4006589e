// ob_object.h - drawing objects: the DrawObject record, the 37-slot class
// operation table and its dispatchers, attribute sets, change
// notification, object managers, the object kinds and object copying.
//
// Ownership (settled here once, repeated at each record):
//  - An object owns its kind data unless flag OB_DATA_BORROWED says it uses
//    its data_lender's; it holds one counted reference to its attribute set
//    unless OB_ATTRS_BORROWED says it uses its attr_lender's uncounted.
//  - A lender that is destroyed while borrowers remain hands its kind data
//    and its set reference to its first borrower, which becomes the lender
//    of the others: lent data is freed with the last of the lender and its
//    borrowers, never while one of them still uses it.
//  - An object belongs to at most one ObjectManager (its `manager` field)
//    and to at most one group; a group destroys its members.
//  - host_data (LinkRecord) is held through the host-data hooks a later
//    subsystem registers (ob_SetHostDataOps): setting a record retains the
//    new one and releases the old one, destroying the object releases its
//    own.  Without hooks the record is only stored.  Copies carry none.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "core/dict.h"
#include "core/hash.h"
#include "core/ll2.h"
#include "drawing/dr_pathrec.h"
#include "drawing/dr_render.h"

struct DrawObject;
struct ObjectManager;
struct AttrSet;
struct LinkRecord;
struct QxdrStream;
struct TextRecord;
struct SceneChart;
struct pmap;

// ---- kinds ----------------------------------------------------------------
// ORDER KIND: kind ids as registered at start-up.
enum ObjectKind : int32_t {
    OB_KIND_PATH = 1,
    OB_KIND_RRECT = 2,
    OB_KIND_CIRCLE = 3,
    OB_KIND_IMAGE = 4,
    OB_KIND_TEXT = 6,
    OB_KIND_GROUP = 100,
    OB_KIND_BCHART = 200,
    OB_KIND_CHART = 400,
};

// ---- object flags ----------------------------------------------------------
enum : uint32_t {
    OB_DIRTY = 0x1,
    OB_SELECTED = 0x4,
    OB_LOCKED = 0x8,
    OB_DATA_BORROWED = 0x10,
    OB_ATTRS_BORROWED = 0x20,
    OB_DATA_LENT = 0x40,
    OB_ATTRS_LENT = 0x80,
    OB_STROKE_MODEL = 0x100,
    OB_NO_NOTIFY = 0x400,
    OB_HIDDEN = 0x800,
};

// ---- notification flags ------------------------------------------------------
enum NotifyFlags : uint32_t {
    NT_NEW = 0x1,
    NT_UPDATE = 0x2,
    NT_RESHAPE = 0x4,
    NT_TRANSFORM = 0x8,
    NT_TRANSLATE = 0x10,
    NT_ATTRIB = 0x20,
    NT_DESTROY = 0x40,
    NT_CLIP = 0x80,
    NT_MEMBER = 0x100,
    NT_SELECT = 0x200,
    NT_EDIT = 0x400,
    NT_REMOVED = 0x800,
    NT_RESTACK = 0x1000,
};

// Observer callback: (subject, observer data, flags after the kind's
// on_notify, the notification's arguments).
typedef void (*ObserverFn)(DrawObject* subject, void* data, uint32_t flags, const void* args);

// One observer of an object: its data (which tells observers apart) and
// its callback.
struct ObserverEntry {
    void* data;
    ObserverFn fn;
};

// The observers of one object (ob_observers.cpp).  Most objects have none
// or one, so one entry sits in the store itself and nothing is allocated
// until a second observer comes; two or more live in one owned block of
// exactly `count` entries.  The entries are kept in calling order: by
// bucket of the data pointer's hash (hash_bytes) over `nbuckets` buckets,
// entries of one bucket in the order they came, a removed entry's place
// taken by the last of its bucket.  `nbuckets` starts at 13 with the first
// observer, grows to the prime at or above 1.5 times itself when more than
// two thirds of the buckets are used, shrinks to the prime at or above 1.3
// times the count (when that is above 13) when the removal of a bucket's
// only entry leaves fewer than a fifth of them used, and keeps its value
// when observers are cleared; a change of `nbuckets` regroups the entries
// by the new buckets, keeping their order within each.  Zero bytes are an
// empty store.
struct ObserverStore {
    union {
        ObserverEntry one;       // count <= 1
        ObserverEntry* many;     // count >= 2: owned block of count entries
    };
    uint32_t count;
    uint32_t nbuckets;           // 0 before the first observer, then a prime >= 13
};

struct DevicePathCache {
    PathRecord* path;      // model path mapped through the matrix, owned
    float bounds[4];
};

struct DrawObject {
    int32_t kind;                   // ObjectKind
    uint32_t flags;                 // OB_*
    float matrix[6];                // xx, yx, xy, yy, tx, ty
    void* kind_data;                // owned unless OB_DATA_BORROWED
    AttrSet* attrs;                 // one counted reference unless OB_ATTRS_BORROWED
    const struct ClassOps* ops;     // not owned
    DrawObject* data_lender;
    DrawObject* attr_lender;
    ObjectManager* manager;         // set and cleared by the manager
    DevicePathCache* path_cache;    // owned, lazy
    ObserverStore observers;        // owns its block of entries
    float saved_matrix[6];
    void* owner;                    // chart engine record (not owned)
    Ll2Node* list_node;             // node in the drawing's object list
    DrawObject* parent;             // enclosing group
    LinkRecord* host_data;          // one hold through the host-data hooks
    void* display_record;           // first word: display flag word
};

// ---- class operations ----------------------------------------------------------
struct ClassOps {
    void* (*new_data)(DrawObject* o);                                        // 0
    int (*copy_data)(DrawObject* nw, DrawObject* src, HashTable* map);       // 1
    int (*free_data)(DrawObject* o);                                         // 2
    PathRecord* (*model_path)(DrawObject* o);                                // 3
    int (*model_bounds)(DrawObject* o, float box[4]);                        // 4
    int (*on_notify)(DrawObject* o, uint32_t* flags, const void* args);      // 5
    int (*select)(DrawObject* o);                                            // 6
    int (*deselect)(DrawObject* o);                                          // 7
    int (*draw_handles)(DrawObject* o, const float view[6]);                 // 8
    void* (*handle_list)(DrawObject* o);                                     // 9
    int (*nearest_point)(DrawObject* o, float x, float y);                   // 10
    int (*ref_point)(DrawObject* o, int index, float* x, float* y);          // 11
    int (*hit_test)(DrawObject* o, float x, float y, float tolerance);       // 12
    int (*draw_stroke)(DrawObject* o);                                       // 13
    int (*draw_fill)(DrawObject* o);                                         // 14
    int (*draw_outline)(DrawObject* o);                                      // 15
    int (*draw_shadow)(DrawObject* o);                                       // 16
    int (*update_path)(DrawObject* o);                                       // 17
    int (*translate_path)(DrawObject* o, float dx, float dy);                // 18
    PathRecord* (*device_path)(DrawObject* o);                               // 19
    int (*device_bounds)(DrawObject* o, float box[4]);                       // 20
    int (*display)(DrawObject* o, void* arg);                                // 21
    int (*move_display)(DrawObject* o, float dx, float dy);                  // 22
    int (*undisplay)(DrawObject* o);                                         // 23
    int (*display_bounds)(DrawObject* o, float box[4]);                      // 24
    int (*drop_path)(DrawObject* o);                                         // 25
    int (*set_smooth)(DrawObject* o, int on);                                // 26
    int (*set_closed)(DrawObject* o, int on);                                // 27
    int (*set_path)(DrawObject* o, PathRecord* path);                        // 28
    int (*aux_op)(DrawObject* o, void* a, void* b);                          // 29
    int (*write_ps)(void* ps, DrawObject* o);                                // 30
    int (*after_load)(DrawObject* o, int mode);                              // 31
    Ll2List* (*members)(DrawObject* o, int form);                            // 32
    int (*text_highlight)(DrawObject* o, int on);                            // 33
    int (*lock)(DrawObject* o);                                              // 34
    int (*unlock)(DrawObject* o);                                            // 35
};
static_assert(sizeof(ClassOps) == 36 * sizeof(void*), "ClassOps has 36 slots");

// ---- attribute sets ------------------------------------------------------------------
// Lock bits of an attribute set (LockBits).
enum LockBits : uint32_t {
    LK_DELETE = 0x1, LK_EDIT = 0x2, LK_GROUP = 0x4, LK_PATHCLOSE = 0x8, LK_SMOOTH = 0x10,
    LK_LAYER = 0x20, LK_PRINT = 0x40, LK_SELECTION = 0x80, LK_0x100 = 0x100,
    LK_ASPECT = 0x200, LK_TRANSLATION = 0xc00, LK_ROTATION = 0x1000, LK_SCALE = 0x2000,
    LK_SHEAR = 0x4000, LK_SKEW = 0x8000, LK_FILL = 0x10000, LK_FILLCOLOR = 0x20000,
    LK_FILLRULE = 0x40000, LK_LINECAP = 0x80000, LK_LINECOLOR = 0x100000,
    LK_LINEFILL = 0x200000, LK_LINEJOIN = 0x400000, LK_LINEDASH = 0x800000,
    LK_LINEWIDTH = 0x1000000, LK_MITERLIMIT = 0x2000000, LK_FLATNESS = 0x4000000,
    LK_SHADOW = 0x8000000, LK_EDITOR = 0x10000000, LK_CHART = 0x40000000,
};

// Attribute ids (AttrId) of attribute lists.
enum AttrId : int32_t {
    AT_END = 0, AT_SET = 1, AT_RENDER = 2, AT_FILL_PAINT = 3, AT_FILL_KIND = 4,
    AT_FILL_COLOR = 5, AT_IMAGE_FILL = 6, AT_GRAD_FILL = 7, AT_HATCH_FILL = 8,
    AT_PATTERN_FILL = 9, AT_FILL_RULE = 10, AT_LINE_PAINT = 11, AT_LINE_KIND = 12,
    AT_LINE_CAP = 13, AT_LINE_COLOR = 14, AT_LINE_JOIN = 15, AT_DASH = 16,
    AT_DASH_OFFSET = 17, AT_DASH_VECTOR = 18, AT_LINE_WIDTH = 19, AT_MITER_LIMIT = 20,
    AT_FLATNESS = 21, AT_LOCK_WORD = 22, AT_LOCK_QUERY = 23, AT_LOCK_ON = 24,
    AT_LOCK_OFF = 25, AT_LOCK_TOGGLE = 26, AT_SCALE_QUALITY = 27, AT_CONV_QUALITY = 28,
    AT_SHADOW = 29, AT_SHADOW_COLOR = 30, AT_ARROW_FLAGS = 31, AT_ARROW_PATH = 32,
    AT_AREA = 33, AT_LAST = 33,
};

// Change bits returned by attribute setters.
constexpr uint32_t CH_REDRAW = 0x1, CH_STROKE = 0x10, CH_ATTRS = 0x20;

// One item of an attribute list in its typed, pointer-sized form.  A set
// list holds (id, value); a read list holds (id, out pointer), and for
// AT_LOCK_QUERY (id, mask, out pointer).  A list ends with id AT_END.
struct AttrItem {
    int32_t id;
    uint32_t mask;          // AT_LOCK_QUERY only
    union {
        intptr_t i;         // integer values
        double d;           // ids 17, 19, 20, 21
        const void* p;      // pointer values
        void* out;          // read lists
    } v;
};

// An attribute set shared by counted references.  Created with no
// references; every holder (object, Vrect, Vrect manager, symbol table)
// adds one; freed when a release brings the count to zero.  Owns its
// render attributes and its name.
struct AttrSet {
    RenderAttrs* render_attrs;      // owned, present in every set
    uint16_t set_flags;             // 0x1: area flag
    uint32_t locks;                 // LockBits
    uint32_t scale_quality;         // default 0x111
    uint32_t conversion_quality;    // default 1
    uint32_t ref_count;
    char* name;                     // owned, or null
};

// ---- object manager -------------------------------------------------------------
// Holds every object of a set of drawings (objects), objects registered
// under names (named; the manager observes each), and the attribute symbol
// table (attr_table; one reference per entry).  Tables made on first use.
struct ObjectManager {
    uint32_t obm_flags;             // 0x1: observers and references in place
    HashTable* objects;             // DrawObject*, by pointer
    StrDict* named;                 // name -> DrawObject*
    StrDict* attr_table;            // name -> AttrSet*
};

// ---- kind data records ----------------------------------------------------------------
// Path kind data: owns path.
struct PathKindData {
    PathRecord* path;
    float bounds[4];
};

// Rounded rectangle: owns its cached model path.
struct RoundRectKindData {
    float radius, x, y, width, height;
    PathRecord* path;
    float bounds[4];
};

// Circle or arc: owns its cached model path.
struct CircleKindData {
    float cx, cy, radius;
    int32_t is_arc;
    float start_angle, end_angle;
    int32_t closed;
    PathRecord* path;
    float bounds[4];
};

// Image: owns its frame path and its picture.
struct ImageKindData {
    float origin[2];
    PathRecord* frame;
    float bounds[4];
    pmap* picture;
    int32_t word1;
    int32_t word2;
    int32_t bitmap;
};

// Text: owns its frame, and its text unless doc_flags has 0x20.
struct DocKindData {
    float origin[2];
    PathRecord* frame;
    TextRecord* text;
    int32_t v_align;
    float bounds[4];
    uint32_t doc_flags;
    int32_t placeholder_word;
};

// Bullet chart: owns its frame; holds one counted reference to its chart
// record (ob_ChartRetain / ob_ChartRelease): a copy shares the record by
// reference and the record is destroyed with its last holder.
struct BchKindData {
    float origin[2];
    PathRecord* frame;
    SceneChart* chart;
    int32_t bch_mode;
    float bounds[4];
};

// Group: owns its member list (and destroys its members) and cached path.
struct GroupKindData {
    int32_t group_word;
    Ll2List* member_list;
    PathRecord* path;
    float bounds[4];
};

// Chart object: the group's fields, then the chart record, which is
// destroyed with the object for bullet charts (0) and tables (9) only.
struct ChartKindData {
    GroupKindData g;
    SceneChart* chart;
};

// ============================================================================
// Registry and creation (class operations)
// Registers a const class table for a kind.  The table must fill the
// required slots (new_data, copy_data, free_data, model_path,
// model_bounds); a kind already registered with another table is refused
// (KV_ERR_REFUSED), the same table again is accepted.  0, KV_ERR_REFUSED
// or QXDR_ERR_NOMEM.
int ob_RegisterClass(int32_t kind, const ClassOps* ops);
const ClassOps* ob_ClassOps(int32_t kind);
int ob_IsClassRegistered(int32_t kind);
void ob_RebindClassOps(DrawObject* o);
void ob_ClearRegistry();                       // tests and shut-down

DrawObject* ob_Alloc(int32_t kind, const ClassOps* ops, AttrSet* attrs);
DrawObject* ob_NewWithOps(int32_t kind, const ClassOps* ops, AttrSet* attrs, ObjectManager* m);
DrawObject* ob_New(int32_t kind, AttrSet* attrs, ObjectManager* m);
int ob_Destroy(DrawObject* o);
void ob_UnborrowData(DrawObject* o);
void ob_UnborrowAttrs(DrawObject* o);
const char* ob_KindName(const DrawObject* o);
// Sets the object's host data: the new record is retained and the old one
// released through the registered hooks.
int ob_SetHostData(DrawObject* o, LinkRecord* rec);
LinkRecord* ob_HostData(const DrawObject* o);
// How objects hold their host data (both optional: empty, a record is only
// stored).  The editor registers the link record's counts.
struct ObHostDataOps {
    void (*retain)(LinkRecord* rec);
    void (*release)(LinkRecord* rec);
};
void ob_SetHostDataOps(const ObHostDataOps* ops);   // null: none
const ObHostDataOps* ob_HostDataOps();
int ob_Report(const char* text);

// Dispatchers
PathRecord* ob_ModelPath(DrawObject* o);
int ob_ModelBounds(DrawObject* o, float box[4]);
int ob_UpdatePath(DrawObject* o);
PathRecord* ob_DevicePath(DrawObject* o);
int ob_Bounds(DrawObject* o, float box[4]);
int ob_DropPath(DrawObject* o);
int ob_Display(DrawObject* o, void* arg);
int ob_Undisplay(DrawObject* o);
int ob_Lock(DrawObject* o);
int ob_Unlock(DrawObject* o);
int ob_Select(DrawObject* o, int force);
int ob_Deselect(DrawObject* o);
int ob_DefaultSelect(DrawObject* o);
int ob_DefaultDeselect(DrawObject* o);
int ob_NearestPoint(DrawObject* o, float x, float y);
int ob_RefPoint(DrawObject* o, int index, float* x, float* y);
int ob_SetSmooth(DrawObject* o, int on);
int ob_SetClosed(DrawObject* o, int on);
int ob_SetPath(DrawObject* o, PathRecord* path);
int ob_ConvertToPath(DrawObject* o, PathRecord* path);
Ll2List* ob_Members(DrawObject* o);
Ll2List* ob_MembersHead(DrawObject* o);
int ob_AfterLoad(DrawObject* o, int mode);
int ob_IsLocked(DrawObject* o, uint32_t bits);

// Geometry caches
int ob_DefaultUpdatePath(DrawObject* o);
int ob_RebuildDevicePath(DrawObject* o);
PathRecord* ob_DefaultDevicePath(DrawObject* o);
int ob_DefaultBounds(DrawObject* o, float box[4]);
int ob_DefaultDropPath(DrawObject* o);
int ob_DefaultLock(DrawObject* o);
int ob_DefaultUnlock(DrawObject* o);
int ob_VisibleBounds(DrawObject* o, float box[4]);
int ob_MeetsRect(DrawObject* o, const float rect[4]);
struct RectList;
RectList* ob_BoundsList(Ll2List* list);
DrawObject* ob_DataLender(DrawObject* o);
DrawObject* ob_AttrLender(DrawObject* o);
int ob_HasSelectedAncestor(const DrawObject* o);
Ll2List* ob_ListResize(Ll2List* list, int n, int shrink, Ll2Fn callback);
int ob_MatrixIsIdentity(const float m[6]);
void ob_MatrixIdentity(float m[6]);

// ============================================================================
// Attribute sets
int ob_AttrSetInit(AttrSet* set);
AttrSet* ob_AttrSetNew(AttrSet* set);
AttrSet* ob_AttrSetAcquire(AttrSet* set, void* holder);
AttrSet* ob_AttrSetNewCopy(const AttrSet* src, const char* name);
AttrSet* ob_AttrSetNewNamed(const AttrSet* src, const char* name, void* holder);
int ob_AttrSetRetain(AttrSet* set, void* holder);
int ob_AttrSetUnref(AttrSet* set, void* holder);
uint32_t ob_AttrSetRefCount(const AttrSet* set);
int ob_AttrSetRelease(AttrSet* set, void* holder);
int ob_AttrSetFree(AttrSet* set);
int ob_AttrSetSetName(AttrSet* set, const char* name);
int ob_AttrSetEqual(const AttrSet* a, const AttrSet* b);
int ob_AttrSetCopy(AttrSet* dst, const AttrSet* src);
uint32_t ob_AttrSetApply(AttrSet* set, ...);
uint32_t ob_AttrSetApplyV(AttrSet* set, va_list ap);
uint32_t ob_AttrSetApplyList(AttrSet* set, const AttrItem* list);
uint32_t ob_AttrSetApplyOne(AttrSet* set, const AttrItem* item);
// Attribute-list blocks.  A list's size is counted in 32-bit words, as a
// list of words would take it: two for an item, three for the double-valued
// ids 17, 19, 20 and 21, one for an id without a value, and one for the
// terminator; sizes are in bytes.  A block holds the list as typed items
// (a pointer value does not fit one 32-bit word here).  Blocks come from the
// kit allocator and are freed with glx_MemFree.
//   ob_AttrListSize: bytes of a list, terminator included (0 for null).
//   ob_AttrListDup: a new block holding a copy of the list, with ended
//     items to spare for a size above the list's; null for a null list, a
//     size too small for the list, or no memory.
//   ob_AttrListAppend: the block grown to hold its list followed by the
//     second list (its terminator overwritten); the block itself when the
//     second list is null or empty, a copy of the list for a null block;
//     null when no memory (the block is then unchanged and still the
//     caller's).
constexpr size_t kAttrListWord = 4;
size_t ob_AttrListSize(const AttrItem* list);
AttrItem* ob_AttrListDup(size_t size, const AttrItem* list);
AttrItem* ob_AttrListAppend(AttrItem* block, const AttrItem* list);
int ob_AttrSetGet(const AttrSet* set, ...);
int ob_AttrSetGetList(const AttrSet* set, const AttrItem* list);
int ob_AttrSetDump(FILE* stream, const AttrSet* set);

int ob_SetAttrs(DrawObject* o, ...);
int ob_SetAttrsV(DrawObject* o, const AttrItem* list);
int ob_SetAttrSet(DrawObject* o, AttrSet* set);
int ob_AttrSetChanged(DrawObject* o, AttrSet* set);
int ob_GetAttr(DrawObject* o, ...);
int ob_GetAttrV(DrawObject* o, const AttrItem* list);
int ob_SetAttrsDeep(DrawObject* o, ...);
int ob_SetAttrsDeepV(DrawObject* o, const AttrItem* list);

AttrSet* att_Register(ObjectManager* m, const char* name, AttrSet* set);
int att_Add(ObjectManager* m, const char* name, AttrSet* set);
int att_Remove(ObjectManager* m, const char* name);
AttrSet* att_Find(ObjectManager* m, const char* name);
int att_Has(ObjectManager* m, const char* name);
Ll2List* att_Names(ObjectManager* m);
AttrSet* att_FindEqual(ObjectManager* m, const AttrSet* set);
int att_Clear(ObjectManager* m);
int att_Dump(FILE* stream, ObjectManager* m);
int att_Merge(ObjectManager* target, ObjectManager* source);
int att_MoveSet(AttrSet* set, ObjectManager* target, ObjectManager* source);
int att_RebindObject(DrawObject* o, ObjectManager* target, ObjectManager* source);
// Free-name generation step (see the object manager's merge).
void att_NextFreeName(const char* base, char* candidate, char* fill, char* append, size_t n);

// ============================================================================
// Notification
int ob_Notify(DrawObject* o, uint32_t flags, const void* args = nullptr);
int ob_NotifyDirect(DrawObject* o, uint32_t flags, const void* args);
int ob_DefaultNotify(DrawObject* o, uint32_t* flags, const void* args);
const char* ob_NotifyText(uint32_t flags);
int ob_AddObserver(DrawObject* o, void* data, ObserverFn fn);
int ob_RemoveObserver(DrawObject* o, void* data);
int ob_HasNoObservers(const DrawObject* o);
int ob_ObserverCount(const DrawObject* o);
int ob_ClearObservers(DrawObject* o);
void ob_FreeObservers(DrawObject* o);
ObserverFn ob_ObserverOf(const DrawObject* o, void* data);
// Calls fn on a snapshot of the object's observer entries.
int ob_ForEachObserver(DrawObject* o, void (*fn)(void* data, ObserverFn cb, void* user), void* user);
void ob_MarkDisplayDirty(DrawObject* o, uint32_t bits);

ObjectManager* obm_New();
int obm_Add(ObjectManager* m, DrawObject* o);
int obm_Remove(ObjectManager* m, DrawObject* o);
ObjectManager* obm_ManagerOf(const DrawObject* o);
int obm_Contains(const ObjectManager* m, const DrawObject* o);
int obm_AddIfAny(ObjectManager* m, DrawObject* o);
int obm_ForEach(ObjectManager* m, int (*fn)(DrawObject* o, void* user), void* user);
uint32_t obm_Count(const ObjectManager* m);
int obm_SetNamed(ObjectManager* m, DrawObject* o, const char* name);
int obm_RemoveNamed(ObjectManager* m, const char* name);
DrawObject* obm_FindNamed(ObjectManager* m, const char* name);
int obm_HasNamed(ObjectManager* m, const char* name);
Ll2List* obm_NamedNames(ObjectManager* m);
void obm_FreeNames(Ll2List* names);
int obm_NoNamed(ObjectManager* m);
int obm_UnregisterNamed(ObjectManager* m, const char* name);
// Unregisters every name without destroying the objects (used before a
// merged manager, whose named objects now live in the target, is
// destroyed).
int obm_ForgetNamed(ObjectManager* m);
int obm_DestroyObjects(ObjectManager* m);
int obm_ClearNamed(ObjectManager* m);
int obm_Destroy(ObjectManager* m);
int obm_MoveObject(DrawObject* o, ObjectManager* m);
int obm_MoveAll(ObjectManager* target, ObjectManager* source);
int obm_MoveWithLenders(DrawObject* o, ObjectManager* target, ObjectManager* source);
HashTable* obm_ManagersOf(Ll2List* objects);
int obm_Merge(ObjectManager* target, ObjectManager* source);
int obm_MergeNamed(ObjectManager* target, ObjectManager* source);
int obm_RebindAfterRead(ObjectManager* m);
uint32_t ob_HashPointer(const void* item, uint32_t nbuckets, void* user);
int ob_PointerEqual(const void* a, const void* b, void* user);

// ============================================================================
// Kinds
int ob_SystemInit();            // registers every kind of the kind list, in its order

DrawObject* ob_path_New(PathRecord* path, AttrSet* attrs, ObjectManager* m);
DrawObject* ob_rf_New(float x, float y, float width, int height, float radius, AttrSet* attrs,
                      ObjectManager* m);
DrawObject* ob_circ_New(float cx, float cy, float radius, int is_arc, float start, float end,
                        int closed, AttrSet* attrs, ObjectManager* m);
DrawObject* ob_path_NewOutline(DrawObject* o, int dashed, ObjectManager* m);
int ob_path_NearestEnd(const PathRecord* path, float x, float y);
int ob_path_EndPoint(const PathRecord* path, int index, float* x, float* y);
int ob_paths_NearestEnd(Ll2List* paths, float x, float y, int* list_index, int* elem_index);
PathRecord* ob_rf_BuildPath(const RoundRectKindData* d);

// Copying
DrawObject* ob_Copy(DrawObject* o);
DrawObject* ob_CopyTo(DrawObject* o, ObjectManager* m, HashTable* map);
DrawObject* ob_CopyMapped(DrawObject* o, ObjectManager* m, HashTable* map);
DrawObject* ob_CopyByManager(DrawObject* o, ObjectManager* m, HashTable* map);
Ll2List* ob_CopyList(Ll2List* list, ObjectManager* m);
DrawObject* ob_CopyDeep(DrawObject* o, ObjectManager* m, HashTable* map);
DrawObject* ob_NewInstance(DrawObject* o, ObjectManager* m, HashTable* map);
void ob_LenderChanged(DrawObject* lender, void* borrower, uint32_t flags, const void* args);
int ob_ObserveLenders(DrawObject* o);
int ob_ObserveLendersAfterRead(DrawObject* o);
DrawObject* ob_OwnAttrs(DrawObject* o);
DrawObject* ob_OwnData(DrawObject* o);
int ob_MakeIndependent(DrawObject* o);
HashTable* ob_CopyMapNew(uint32_t hint);
void ob_CopyMapFree(HashTable* map);

// Groups and charts
DrawObject* ob_group_New(Ll2List* members, AttrSet* attrs, ObjectManager* m);
int ob_group_SetMembers(DrawObject* g, Ll2List* members);
DrawObject* ob_chart_New(Ll2List* members, AttrSet* attrs, ObjectManager* m, SceneChart* chart);
int ob_GroupAdd(DrawObject* g, DrawObject* member);
int ob_GroupRemove(DrawObject* g, DrawObject* member);
int ob_group_ObserveMembers(DrawObject* g);
int ob_group_UnobserveMembers(DrawObject* g);
void ob_group_MemberChanged(DrawObject* member, void* group, uint32_t flags, const void* args);
int ob_group_ForEach(DrawObject* g, void (*fn)(DrawObject* m, void* arg, DrawObject* g), void* arg);
Ll2List* ob_group_Flatten(DrawObject* g);
int ob_group_Broadcast(DrawObject* g, uint32_t flags, const void* args = nullptr);
int ob_group_SetNoNotify(DrawObject* g, int on);
int ob_group_AfterLoad(DrawObject* g, int mode);

// Texts and bullet charts
DrawObject* ob_doc_New(TextRecord* text, const float origin[2], PathRecord* frame, AttrSet* attrs,
                       ObjectManager* m);
int ob_doc_BakeMatrix(DrawObject* o);
int ob_doc_SaveGeometry(DrawObject* o);
int ob_doc_RestoreGeometry(DrawObject* o);
DrawObject* ob_bch_New(SceneChart* chart, const float origin[2], PathRecord* frame,
                       AttrSet* attrs, ObjectManager* m);
void ob_ChartRetain(SceneChart* chart);
void ob_ChartRelease(SceneChart* chart);
// Drops the counted holds on a chart record whose owner is freeing it.
void ob_ChartForget(SceneChart* chart);
int ob_ChartRefCount(SceneChart* chart);

// Images
DrawObject* ob_image_New(pmap* picture, const float origin[2], PathRecord* frame, int bitmap,
                         AttrSet* attrs, ObjectManager* m);
int ob_image_SetFrame(DrawObject* o, PathRecord* frame);
int ob_image_Resolution(DrawObject* o, float m[6]);
int ob_image_PictureResolution(const pmap* p, float m[6]);
