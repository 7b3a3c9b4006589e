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
#include <type_traits>
#include "kit/glx_tag.h"
#include "kit/glx_resource_provider.h"

struct GlxClass;
struct GlxObject;

// A method slot holds a function of the slot's own signature (see the
// ORDER list and GlxSlotSig below); the table stores them all as GlxMethod.
// Methods are set and called only through the typed forms at the end of
// this file, which check the function against the slot when compiling.
typedef void (*GlxMethod)();

// ORDER: method slot numbers.  Slots not listed are free for subclasses
// from GLX_M_FIRST_FREE on.  Signatures as the method is written (in the
// table every object argument is a GlxObject*, see GlxSlotSig):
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
// The raw slot value, to save and restore a slot; set and call methods
// through the typed forms (glx_ClassSet, glx_ClassMethod, glx_ObjectMethod).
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

// ---- typed method slots ------------------------------------------------------------
// Every slot has one signature in the table, in which each object argument
// (the receiver, a dialog's item, an image's source) is a GlxObject*.  A
// method may be written over the records it really receives (GlxDialogItem*,
// GlxImage*, a subclass's record): glx_ClassSet<slot, fn> checks when
// compiling that fn has the slot's return type and arity, that every other
// argument matches, and that each object argument is a record that begins
// with a GlxObject; it stores a thunk of the table's signature that calls fn.
// Callers reach a slot through GlxMethodRef, which converts their record
// pointers the same checked way, so every call goes through the function's
// real type.
struct GlxInputEvent;
struct GlxRect;
struct GlxCursor;

template <int Slot> struct GlxSlotSig;   // only the slots listed have one
#define GLX_SLOT_SIG(slot, ...) \
    template <> struct GlxSlotSig<slot> { using type = __VA_ARGS__; }
GLX_SLOT_SIG(GLX_M_INIT, void (*)(GlxObject*));
GLX_SLOT_SIG(GLX_M_DESTROY, void (*)(GlxObject*));
GLX_SLOT_SIG(GLX_M_COPY_INIT, void (*)(GlxObject* src, GlxObject* dst));
GLX_SLOT_SIG(GLX_M_CLONE, void (*)(GlxObject* src, GlxObject* dst));
GLX_SLOT_SIG(GLX_M_LOAD_INIT, void (*)(GlxObject*, GlxResId));
GLX_SLOT_SIG(GLX_M_CHILDREN, GlxObjectList* (*)(GlxObject*));
GLX_SLOT_SIG(GLX_M_OPEN, void (*)(GlxObject*));
GLX_SLOT_SIG(GLX_M_CLOSE, void (*)(GlxObject*));
GLX_SLOT_SIG(GLX_M_WINDOW_EVENT, int (*)(GlxObject*, GlxInputEvent*));
GLX_SLOT_SIG(GLX_M_IMAGE_COPY_RECT, void (*)(GlxObject* src, const GlxRect*, GlxObject* dst, int, int));
GLX_SLOT_SIG(GLX_M_IMAGE_SET_FLAG0, void (*)(GlxObject*, int));
GLX_SLOT_SIG(GLX_M_IMAGE_SET_FLAG1, void (*)(GlxObject*, int));
GLX_SLOT_SIG(GLX_M_CONFIRM_APPLY, int (*)(GlxObject* dialog, GlxObject* item, int));
GLX_SLOT_SIG(GLX_M_CONFIRM_RESET, int (*)(GlxObject* dialog, GlxObject* item, int));
GLX_SLOT_SIG(GLX_M_CONFIRM_DEFAULTS, int (*)(GlxObject* dialog, GlxObject* item, int));
GLX_SLOT_SIG(GLX_M_CONFIRM_HELP, int (*)(GlxObject* dialog, GlxObject* item));
GLX_SLOT_SIG(GLX_M_ISSUE_COMMAND, int (*)(GlxObject*, GlxTag, void*));
GLX_SLOT_SIG(GLX_M_FOCUS_IN, void (*)(GlxObject*));
GLX_SLOT_SIG(GLX_M_FOCUS_OUT, void (*)(GlxObject*));
GLX_SLOT_SIG(GLX_M_DRAW, void (*)(GlxObject*));
GLX_SLOT_SIG(GLX_M_OPEN_PORT, void (*)(GlxObject*));
GLX_SLOT_SIG(GLX_M_BUTTON_DOWN, int (*)(GlxObject*, GlxInputEvent*));
GLX_SLOT_SIG(GLX_M_BUTTON_UP, int (*)(GlxObject*, GlxInputEvent*));
GLX_SLOT_SIG(GLX_M_DRAG, int (*)(GlxObject*, GlxInputEvent*));
GLX_SLOT_SIG(GLX_M_MOTION, int (*)(GlxObject*, GlxInputEvent*));
GLX_SLOT_SIG(GLX_M_KEY_DOWN, int (*)(GlxObject*, GlxInputEvent*));
GLX_SLOT_SIG(GLX_M_KEY_UP, int (*)(GlxObject*, GlxInputEvent*));
GLX_SLOT_SIG(GLX_M_ENTER_LEAVE, int (*)(GlxObject*, GlxInputEvent*));
GLX_SLOT_SIG(GLX_M_SET_DEVICE, void (*)(GlxObject*, void* device));
GLX_SLOT_SIG(GLX_M_SET_CURSOR, void (*)(GlxObject*, GlxCursor*));
GLX_SLOT_SIG(GLX_M_RESIZE, void (*)(GlxObject*));
GLX_SLOT_SIG(GLX_M_OWNER_ITEM_CHANGED, void (*)(GlxObject* owner, GlxObject* item));
GLX_SLOT_SIG(GLX_M_OWNER_ADOPT_ITEM, void (*)(GlxObject* owner, GlxObject* item));
#undef GLX_SLOT_SIG

// The seven input slots share one signature and are often set together.
inline constexpr int glx_InputSlots[] = {GLX_M_BUTTON_DOWN, GLX_M_BUTTON_UP, GLX_M_DRAG,   GLX_M_MOTION,
                                         GLX_M_KEY_DOWN,    GLX_M_KEY_UP,    GLX_M_ENTER_LEAVE};

namespace glx_method_detail {
// A record of an object: GlxObject itself, or a struct whose first member
// (named object, window, dialog, confirm or item) is such a record.
template <class T> consteval bool is_record() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, GlxObject>) return true;
    else if constexpr (!std::is_class_v<U> || !std::is_standard_layout_v<U>) return false;
    else if constexpr (requires { U::object; }) return offsetof(U, object) == 0 && is_record<decltype(U::object)>();
    else if constexpr (requires { U::window; }) return offsetof(U, window) == 0 && is_record<decltype(U::window)>();
    else if constexpr (requires { U::dialog; }) return offsetof(U, dialog) == 0 && is_record<decltype(U::dialog)>();
    else if constexpr (requires { U::confirm; }) return offsetof(U, confirm) == 0 && is_record<decltype(U::confirm)>();
    else if constexpr (requires { U::item; }) return offsetof(U, item) == 0 && is_record<decltype(U::item)>();
    else return false;
}
template <class P> consteval bool is_record_ptr() {
    if constexpr (std::is_pointer_v<P>) return is_record<std::remove_pointer_t<P>>();
    else return false;
}
template <class P> consteval bool is_object_ptr() {
    if constexpr (std::is_pointer_v<P>) return std::is_same_v<std::remove_cv_t<std::remove_pointer_t<P>>, GlxObject>;
    else return false;
}
// One argument from type A to type To: an ordinary conversion, or between
// GlxObject* and a record pointer (the record begins with its GlxObject).
template <class To, class A> To arg(A a) {
    if constexpr (std::is_convertible_v<A, To>) {
        return a;
    } else {
        static_assert((is_object_ptr<To>() && is_record_ptr<A>()) || (is_object_ptr<A>() && is_record_ptr<To>()),
                      "method argument does not match the slot's signature");
        return reinterpret_cast<To>(a);
    }
}
template <class Sig, auto Fn> struct Thunk;
template <class R, class... C, auto Fn> struct Thunk<R (*)(C...), Fn> {
    template <class R2, class... P> static consteval bool fits(R2 (*)(P...)) {
        static_assert(std::is_same_v<R, R2>, "method return type does not match the slot's");
        static_assert(sizeof...(P) == sizeof...(C), "method arity does not match the slot's");
        return true;
    }
    template <class R2, class... P> static R call_as(R2 (*f)(P...), C... c) { return f(arg<P>(c)...); }
    static R call(C... c) {
        static_assert(fits(Fn));
        return call_as(Fn, c...);
    }
};
}  // namespace glx_method_detail

// A slot's function, typed by the slot's signature (slots of one signature
// give the same type); null when the slot is empty.
template <class Sig> struct GlxMethodRef;
template <class R, class... C> struct GlxMethodRef<R (*)(C...)> {
    R (*fn)(C...) = nullptr;
    explicit operator bool() const { return fn != nullptr; }
    template <class... A> R operator()(A... a) const {
        static_assert(sizeof...(A) == sizeof...(C), "wrong number of method arguments");
        return fn(glx_method_detail::arg<C>(a)...);
    }
};
template <int Slot> using GlxSlotMethod = GlxMethodRef<typename GlxSlotSig<Slot>::type>;

// Set a slot of the class to fn, checked against the slot's signature.
template <int Slot, auto Fn> void glx_ClassSet(GlxClass* cls) {
    glx_ClassSetMethod(cls, Slot,
                       reinterpret_cast<GlxMethod>(&glx_method_detail::Thunk<typename GlxSlotSig<Slot>::type, Fn>::call));
}
// Set a slot to a function already of the slot's signature.
template <int Slot> void glx_ClassSet(GlxClass* cls, typename GlxSlotSig<Slot>::type fn) {
    glx_ClassSetMethod(cls, Slot, reinterpret_cast<GlxMethod>(fn));
}
// Set one of the input slots (glx_InputSlots) to fn; raises "Range" for
// any other slot.
void glx_ClassSetInputMethod(GlxClass* cls, int slot, GlxMethod method);
template <auto Fn> void glx_ClassSetInput(GlxClass* cls, int slot) {
    glx_ClassSetInputMethod(
        cls, slot, reinterpret_cast<GlxMethod>(&glx_method_detail::Thunk<GlxSlotSig<GLX_M_BUTTON_DOWN>::type, Fn>::call));
}
// A raw slot value (as glx_ClassGetMethod gives it) read as slot Slot's;
// Slot may name any slot of the same signature.
template <int Slot> GlxSlotMethod<Slot> glx_MethodAs(GlxMethod m) {
    return GlxSlotMethod<Slot>{reinterpret_cast<typename GlxSlotSig<Slot>::type>(m)};
}
// The class's method in a slot (an inherited one: glx_ClassMethod<slot>(parent)).
template <int Slot> GlxSlotMethod<Slot> glx_ClassMethod(const GlxClass* cls) {
    return glx_MethodAs<Slot>(glx_ClassGetMethod(cls, Slot));
}
// The method in a slot of the object's class.
template <int Slot> GlxSlotMethod<Slot> glx_ObjectMethod(const GlxObject* obj) {
    return glx_MethodAs<Slot>(glx_ClassGetMethod(obj->cls, Slot));
}
// The method in one of the input slots (the slot is checked when running:
// any other slot reads as empty).
GlxSlotMethod<GLX_M_BUTTON_DOWN> glx_InputMethod(const GlxClass* cls, int slot);
