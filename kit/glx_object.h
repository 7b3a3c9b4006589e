// glx_object.h - the kit's classes and objects.
//
// A class (GlxClass) is a record with a name, a parent, an instance size
// and a table of numbered method slots.  A subclass starts as a copy of
// its parent's slots; a caller overrides a method by writing its slot
// (glx_ClassSetMethod) and reaches the inherited one through the parent
// (glx_ClassGetMethod(glx_ClassParent(cls), slot)).  An object's record
// begins with GlxObject; a subclass's instance record begins with its
// parent's instance record, so the kit allocates instance_size bytes and
// every level finds its own fields where it expects them.
//
// Classes registered by name (glx_ClassSetName) can be named by resource
// files: glx_ObjectLoad reads the "Class" tag of a resource dictionary and
// makes an instance of that class.  Classes live until the process ends.
#pragma once
#include <cstddef>
#include "kit/glx_tag.h"
#include "kit/glx_resource_provider.h"

struct GlxClass;
struct GlxObject;

// A method slot holds any function; each slot has its own signature (see
// the ORDER list).  Callers cast with the slot's typedef.
typedef void (*GlxMethod)();

// ORDER: method slot numbers.  Slots not listed are free for subclasses
// from GLX_M_FIRST_FREE on.  Signatures:
enum GlxMethodSlot {
    GLX_M_INIT = 0,              // void (GlxObject*)
    GLX_M_DESTROY = 1,           // void (GlxObject*)         release own fields
    GLX_M_COPY_INIT = 2,         // void (GlxObject* src, GlxObject* dst)
    GLX_M_CLONE = 3,             // void (GlxObject* src, GlxObject* dst)
    GLX_M_LOAD_INIT = 4,         // void (GlxObject*, GlxResId)  after the kit's own load
    GLX_M_CHILDREN = 5,          // GlxObjectList* (GlxObject*)  contained objects, or null
    GLX_M_OPEN = 10,             // void (GlxObject*)         windows and dialogs
    GLX_M_CLOSE = 11,            // void (GlxObject*)
    GLX_M_WINDOW_EVENT = 12,     // int (GlxObject*, GlxInputEvent*)  configuration events
    GLX_M_IMAGE_COPY_RECT = 21,  // void (GlxImage* src, const GlxRect*, GlxImage* dst, int x, int y)
    GLX_M_IMAGE_SET_FLAG0 = 32,  // void (GlxImage*, int)
    GLX_M_IMAGE_SET_FLAG1 = 33,  // void (GlxImage*, int)
    GLX_M_CONFIRM_APPLY = 40,    // int (GlxDialog*, GlxDialogItem*, int flag)
    GLX_M_CONFIRM_RESET = 41,    // int (GlxDialog*, GlxDialogItem*, int flag)
    GLX_M_CONFIRM_DEFAULTS = 42, // int (GlxDialog*, GlxDialogItem*, int flag)
    GLX_M_CONFIRM_HELP = 43,     // int (GlxDialog*, GlxDialogItem*)
    GLX_M_ISSUE_COMMAND = 50,    // int (GlxObject*, GlxTag command, void* data)  1: handled
    GLX_M_FOCUS_IN = 59,         // void (GlxDialogItem*)
    GLX_M_FOCUS_OUT = 60,        // void (GlxDialogItem*)
    GLX_M_DRAW = 72,             // void (GlxDialogItem*)   port open, clip = exposed area
    GLX_M_OPEN_PORT = 76,        // void (GlxDialogItem*)   open the drawing port on the item
    GLX_M_BUTTON_DOWN = 78,      // int (GlxDialogItem*, GlxInputEvent*)  1: handled
    GLX_M_BUTTON_UP = 79,        // the same for the seven input slots
    GLX_M_DRAG = 80,
    GLX_M_MOTION = 81,
    GLX_M_KEY_DOWN = 82,
    GLX_M_KEY_UP = 83,
    GLX_M_ENTER_LEAVE = 84,
    GLX_M_SET_DEVICE = 86,       // void (GlxDialogItem*, void* device)  attach (null: detach)
    GLX_M_SET_CURSOR = 88,       // void (GlxDialogItem*, GlxCursor*)
    GLX_M_RESIZE = 102,          // void (GlxDialogItem*)   after the item's rectangle changed
    GLX_M_OWNER_ITEM_CHANGED = 110, // void (GlxObject* owner, GlxDialogItem*)
    GLX_M_OWNER_ADOPT_ITEM = 113,   // void (GlxObject* owner, GlxDialogItem*)
    GLX_M_FIRST_FREE = 120,
    GLX_M_COUNT = 128,
};

// The base kinds of the kit's own classes; a subclass keeps its parent's.
enum GlxClassKind {
    GLX_KIND_OBJECT = 0, GLX_KIND_TIMER, GLX_KIND_COLOR, GLX_KIND_IMAGE, GLX_KIND_FONT,
    GLX_KIND_CURSOR, GLX_KIND_WINDOW, GLX_KIND_DIALOG, GLX_KIND_CONFIRM, GLX_KIND_NOTICE,
    GLX_KIND_ITEM, GLX_KIND_MENU, GLX_KIND_MENUBAR, GLX_KIND_INPUT, GLX_KIND_NUMFORMAT,
};

struct GlxClass {
    GlxTag name;                 // null until named
    const GlxClass* parent;      // null for the root class
    size_t class_size;           // the record size the creator asked for
    size_t instance_size;        // bytes of an instance, at least sizeof(GlxObject)
    int kind;                    // GlxClassKind, inherited
    GlxMethod methods[GLX_M_COUNT];
};

struct GlxObject {
    const GlxClass* cls;
    GlxTag tag;                  // the object's name (items are found by it)
    GlxResId resource;           // the resource it was loaded from, 0 if none
    void* client_data;           // the owner's own pointer
    void* priv;                  // the kit's private peer of the object
};

// The kit's classes are made on first use (glx_XxxClass is a call).
// The root class and the base of every kit class.
GlxClass* glx_ObjectClassGet();
#define glx_ObjectClass (glx_ObjectClassGet())

// ---- classes ---------------------------------------------------------------
// A new subclass: a copy of the parent's slots, kind and instance size.
// class_size is recorded (callers pass their parent's record size).
GlxClass* glx_ClassCreateSubclass(const GlxClass* parent, size_t class_size);
void      glx_ClassSetName(GlxClass* cls, const char* name);  // registers the name
void      glx_ClassSetObjectSize(GlxClass* cls, size_t instance_size); // >= parent's
// A second name by which resources may name the class (the kit's classes
// answer to both "vdialog" and "Dialog").
void      glx_ClassAddAlias(GlxClass* cls, const char* name);
const GlxClass* glx_ClassFind(const char* name);              // by registered name, or null
const GlxClass* glx_ClassParent(const GlxClass* cls);
const char* glx_ClassName(const GlxClass* cls);               // "" when unnamed
bool      glx_ClassIsA(const GlxClass* cls, const GlxClass* ancestor);
void      glx_ClassSetMethod(GlxClass* cls, int slot, GlxMethod method);
GlxMethod glx_ClassGetMethod(const GlxClass* cls, int slot);

// ---- objects ---------------------------------------------------------------
// Allocate a zeroed instance and run the class's init method.
GlxObject* glx_ObjectCreate(const GlxClass* cls);
// Run the destroy method and free the record; null is fine.
void       glx_ObjectDestroy(GlxObject* obj);
// A new object of the same class made by the clone method.
GlxObject* glx_ObjectClone(const GlxObject* obj);
// Load an object from a resource of the current resource file: `resource`
// is a file root (or any dictionary) and `tag` the child to load; a null
// tag loads `resource` itself.  The class comes from the dictionary's
// "Class" tag (or the kit's default for its kind).  Raises "Non-existent
// resource" when the child is missing, "Arg" when its class is unknown
// or its content is malformed, and "Limit" when objects nest more than 32
// deep (a container in a container ...).
GlxObject* glx_ObjectLoad(GlxResId resource, GlxTag tag);
// The same, naming the child by text.
GlxObject* glx_ObjectLoadNamed(GlxResId resource, const char* tag);

bool       glx_ObjectIsA(const GlxObject* obj, const GlxClass* cls);
// The object's class, to write methods into (every object of that class
// then uses them; subclasses made earlier keep their own copies).
GlxClass*  glx_ObjectClassOf(const GlxObject* obj);
void       glx_ObjectSetTag(GlxObject* obj, GlxTag tag);
GlxTag     glx_ObjectGetTag(const GlxObject* obj);
void       glx_ObjectSetData(GlxObject* obj, void* data);
void*      glx_ObjectGetData(const GlxObject* obj);
// Call a method of the object's class through its slot, cast to F.
template <class F>
F glx_ObjectMethod(const GlxObject* obj, int slot) {
    return reinterpret_cast<F>(glx_ClassGetMethod(obj->cls, slot));
}

// An object list: a growable array of object pointers (dialog items,
// notebook pages, menu entries).
struct GlxObjectList {
    GlxObject** items;
    size_t count;
    size_t capacity;
};
void       glx_ObjectListAppend(GlxObjectList* list, GlxObject* obj);
bool       glx_ObjectListRemove(GlxObjectList* list, GlxObject* obj);
void       glx_ObjectListClear(GlxObjectList* list);   // frees the array, not the objects
// The first object of the list with the tag, searching nested containers
// (items that hold lists of their own) depth first; null when none.
GlxObject* glx_ObjectListFindByTag(const GlxObjectList* list, GlxTag tag);
