// glx_object.cpp - the kit's classes, objects, object lists, the resource
// provider and its readers, and rectangle/matrix helpers.
//
// Invariant: an instance record is instance_size bytes, zeroed before the
// init method runs, and begins with GlxObject whose cls is never null.
// The class table (name -> class) only grows.
#include "kit/glx_object.h"
#include "kit/glx_rect.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <algorithm>
#include <memory>
#include <vector>
#include <unordered_map>

// ---- classes -------------------------------------------------------------------

static void object_init(GlxObject*) {}
// These root methods are harmless defaults. A subclass starts as a copy of its parent's record, so
// a class that sets no method of its own runs what it inherits from here.
static void object_destroy(GlxObject*) {}
// Leaves cls and priv alone. The client data pointer is shared, not duplicated. A class that keeps
// a private record in priv needs its own copy method, as number formats have.
static void object_copy_init(GlxObject* src, GlxObject* dst) {
    dst->tag = src->tag;
    dst->resource = src->resource;
    dst->client_data = src->client_data;
}
// Looks the copy method up through the source's class, so a subclass that overrides only copy-init
// still clones correctly.
static void object_clone(GlxObject* src, GlxObject* dst) {
    if (auto copy = glx_ObjectMethod<GLX_M_COPY_INIT>(src)) copy(src, dst);
}
static void object_load_init(GlxObject*, GlxResId) {}
static GlxObjectList* object_children(GlxObject*) { return nullptr; }
static int object_issue_command(GlxObject*, GlxTag, void*) { return 0; }
static void object_owner_item(GlxObject*, GlxObject*) {}

static GlxClass* make_root_class() {
    GlxClass* c = new GlxClass();
    c->name = glx_InternTag("Object");
    c->parent = nullptr;
    c->class_size = sizeof(GlxClass);
    c->instance_size = sizeof(GlxObject);
    c->kind = GLX_KIND_OBJECT;
    glx_ClassSet<GLX_M_INIT, object_init>(c);
    glx_ClassSet<GLX_M_DESTROY, object_destroy>(c);
    glx_ClassSet<GLX_M_COPY_INIT, object_copy_init>(c);
    glx_ClassSet<GLX_M_CLONE, object_clone>(c);
    glx_ClassSet<GLX_M_LOAD_INIT, object_load_init>(c);
    glx_ClassSet<GLX_M_CHILDREN, object_children>(c);
    glx_ClassSet<GLX_M_ISSUE_COMMAND, object_issue_command>(c);
    // Every object can be an item's owner: both owner methods do nothing.
    glx_ClassSet<GLX_M_OWNER_ITEM_CHANGED, object_owner_item>(c);
    glx_ClassSet<GLX_M_OWNER_ADOPT_ITEM, object_owner_item>(c);
    return c;
}

// The root is made on first use, so it is ready even when a static initialiser elsewhere asks for
// it.
GlxClass* glx_ObjectClassGet() {
    static GlxClass* root = make_root_class();
    return root;
}

static std::unordered_map<GlxTag, GlxClass*>& class_table() {
    static std::unordered_map<GlxTag, GlxClass*> table;
    return table;
}

// The new class takes the parent's methods, kind and instance size as they are at this moment.
// Later changes to the parent do not reach it, so a parent must be set up before it is subclassed.
GlxClass* glx_ClassCreateSubclass(const GlxClass* parent, size_t class_size) {
    if (!parent) GLX_RAISE(&glx_ExNull, "glx_ClassCreateSubclass: no parent class");
    // Classes live until the process ends; the store keeps them reachable.
    static std::vector<std::unique_ptr<GlxClass>> store;
    // The vector holds pointers, so when it grows the records stay where they are and class
    // addresses remain valid.
    store.push_back(std::make_unique<GlxClass>(*parent));
    GlxClass* c = store.back().get();
    // The copied name belongs to the parent; the subclass has no table entry until it is given a
    // name or an alias.
    c->name = nullptr;
    c->parent = parent;
    c->class_size = class_size ? class_size : parent->class_size;
    return c;
}

void glx_ClassSetName(GlxClass* cls, const char* name) {
    if (!cls || !name || !*name) GLX_RAISE(&glx_ExArg, "glx_ClassSetName: no class or name");
    cls->name = glx_InternTag(name);
    // A name already in the table now leads to this class. Renaming a class leaves its earlier
    // entry in place, so the old name still finds it.
    class_table()[cls->name] = cls;
}

// Adds a way to find the class only; the name it reports does not change.
void glx_ClassAddAlias(GlxClass* cls, const char* name) {
    if (!cls || !name || !*name) GLX_RAISE(&glx_ExArg, "glx_ClassAddAlias: no class or name");
    class_table()[glx_InternTag(name)] = cls;
}

void glx_ClassSetObjectSize(GlxClass* cls, size_t instance_size) {
    if (!cls) GLX_RAISE(&glx_ExNull, "glx_ClassSetObjectSize: no class");
    // An instance begins with its parent's record, so inherited methods would write past the end
    // of anything smaller.
    size_t floor = cls->parent ? cls->parent->instance_size : sizeof(GlxObject);
    if (instance_size < floor)
        GLX_RAISE(&glx_ExArg, "glx_ClassSetObjectSize: %zu is smaller than the parent's %zu",
                  instance_size, floor);
    cls->instance_size = instance_size;
}

const GlxClass* glx_ClassFind(const char* name) {
    // The table is keyed by tags, and names are interned when they are added, so a name without a
    // tag can have no class.
    GlxTag t = name ? glx_TagLookup(name) : nullptr;
    if (!t) return nullptr;
    auto it = class_table().find(t);
    return it == class_table().end() ? nullptr : it->second;
}

const GlxClass* glx_ClassParent(const GlxClass* cls) { return cls ? cls->parent : nullptr; }
const char* glx_ClassName(const GlxClass* cls) { return cls ? glx_TagName(cls->name) : ""; }

// A class counts as its own ancestor. A null class or a null ancestor gives false.
bool glx_ClassIsA(const GlxClass* cls, const GlxClass* ancestor) {
    for (; cls; cls = cls->parent)
        if (cls == ancestor) return true;
    return false;
}

void glx_ClassSetMethod(GlxClass* cls, int slot, GlxMethod method) {
    if (!cls || slot < 0 || slot >= GLX_M_COUNT)
        GLX_RAISE(&glx_ExRange, "glx_ClassSetMethod: slot %d", slot);
    cls->methods[slot] = method;
}

// A bad slot reads as no method here, whereas setting one raises.
GlxMethod glx_ClassGetMethod(const GlxClass* cls, int slot) {
    if (!cls || slot < 0 || slot >= GLX_M_COUNT) return nullptr;
    return cls->methods[slot];
}

// ---- objects ---------------------------------------------------------------------

GlxObject* glx_ObjectCreate(const GlxClass* cls) {
    if (!cls) GLX_RAISE(&glx_ExNull, "glx_ObjectCreate: no class");
    GlxObject* obj = static_cast<GlxObject*>(glx_MemAllocZeroed(cls->instance_size));
    // The class must be set before the method lookup, which is given nothing but the object.
    obj->cls = cls;
    auto init = glx_ObjectMethod<GLX_M_INIT>(obj);
    try {
        if (init) init(obj);
    } catch (...) {
        // The destroy method is not run for an object whose init failed, so an init method must
        // release whatever it made before it throws.
        glx_MemFree(obj);
        throw;
    }
    return obj;
}

void glx_ObjectDestroy(GlxObject* obj) {
    if (!obj) return;
    auto destroy = glx_ObjectMethod<GLX_M_DESTROY>(obj);
    // The method releases only what the object holds; the record itself is freed below.
    if (destroy) destroy(obj);
    glx_MemFree(obj);
}

GlxObject* glx_ObjectClone(const GlxObject* obj) {
    if (!obj) return nullptr;
    // The copy runs its init method first, so the clone method finds a complete object with its
    // own private record to fill.
    GlxObject* copy = glx_ObjectCreate(obj->cls);
    auto clone = glx_ObjectMethod<GLX_M_CLONE>(obj);
    if (clone) clone(const_cast<GlxObject*>(obj), copy);
    return copy;
}

bool glx_ObjectIsA(const GlxObject* obj, const GlxClass* cls) {
    return obj && glx_ClassIsA(obj->cls, cls);
}
GlxClass* glx_ObjectClassOf(const GlxObject* obj) {
    // Class records are the kit's and stay writable; objects only point to them.
    return obj ? const_cast<GlxClass*>(obj->cls) : nullptr;
}
void glx_ObjectSetTag(GlxObject* obj, GlxTag tag) { if (obj) obj->tag = tag; }
GlxTag glx_ObjectGetTag(const GlxObject* obj) { return obj ? obj->tag : nullptr; }
void glx_ObjectSetData(GlxObject* obj, void* data) { if (obj) obj->client_data = data; }
void* glx_ObjectGetData(const GlxObject* obj) { return obj ? obj->client_data : nullptr; }

// The user-interface module registers its classes by name on first use.
void glx_UiRegisterClasses() __attribute__((weak));

// Loads nest (a dialog loads its items, a container its own); a damaged
// file must not nest them without end.
static thread_local int g_load_depth = 0;
// A thread may have 32 loads open at once; one more raises before it is counted.
enum { GLX_LOAD_DEPTH_MAX = 32 };

GlxObject* glx_ObjectLoad(GlxResId resource, GlxTag tag) {
    // The symbol is weak and so null when the module is not linked in. Registration must come
    // before the class lookup below.
    if (glx_UiRegisterClasses) glx_UiRegisterClasses();
    if (g_load_depth >= GLX_LOAD_DEPTH_MAX)
        GLX_RAISE(&glx_ExLimit, "glx_ObjectLoad: resources nested deeper than %d", GLX_LOAD_DEPTH_MAX);
    // The destructor takes the count back on every way out, including exceptions; otherwise failed
    // loads would use up the limit.
    struct Depth {
        Depth() { ++g_load_depth; }
        ~Depth() { --g_load_depth; }
    } depth;
    const GlxResourceProvider* p = glx_GetResourceProvider();
    if (!p) GLX_RAISE(&glx_ExState, "glx_ObjectLoad: no resource provider installed");
    // With a tag, the object is a child of the given resource; without one, the resource itself
    // describes the object.
    GlxResId id = tag ? p->child_id(resource, tag) : resource;
    if (!id)
        GLX_RAISE(&glx_ExNonExistentResource, "glx_ObjectLoad: no resource \"%s\"",
                  glx_TagName(tag));
    if (p->get_type(id) != GLX_RES_DICTIONARY)
        GLX_RAISE(&glx_ExArg, "glx_ObjectLoad: \"%s\" is not a dictionary", glx_TagName(tag));
    GlxResMemo memo(id);
    GlxTag class_tag = glx_ResTag(id, "Class");
    if (!class_tag)
        GLX_RAISE(&glx_ExArg, "glx_ObjectLoad: \"%s\" names no class", glx_TagName(tag));
    const GlxClass* cls = glx_ClassFind(glx_TagName(class_tag));
    if (!cls)
        GLX_RAISE(&glx_ExArg, "glx_ObjectLoad: unknown class \"%s\"", glx_TagName(class_tag));
    GlxObject* obj = glx_ObjectCreate(cls);
    obj->resource = id;
    obj->tag = tag;
    GlxTag own = glx_ResTag(id, "Tag");
    // A tag written in the dictionary wins over the one used to find it. Both this and the
    // resource are set before the load method, which can therefore rely on them.
    if (own) obj->tag = own;
    try {
        auto load = glx_ObjectMethod<GLX_M_LOAD_INIT>(obj);
        if (load) load(obj, id);
    } catch (...) {
        // Init has completed by now, so the object gets a full destroy, unlike a failed init. A
        // load method that throws must leave the object fit for that.
        glx_ObjectDestroy(obj);
        throw;
    }
    return obj;
}

GlxObject* glx_ObjectLoadNamed(GlxResId resource, const char* tag) {
    return glx_ObjectLoad(resource, tag ? glx_InternTag(tag) : nullptr);
}

// ---- object lists ----------------------------------------------------------------------

void glx_ObjectListAppend(GlxObjectList* list, GlxObject* obj) {
    // Null objects are dropped, which lets the tag search read entries without testing them.
    if (!list || !obj) return;
    if (list->count == list->capacity) {
        size_t cap = list->capacity ? list->capacity * 2 : 8;
        // The capacity grows 8, 16, 32 and so on. If this raises, the list has not been changed
        // and stays usable.
        list->items = static_cast<GlxObject**>(glx_MemRealloc(list->items, cap * sizeof(GlxObject*)));
        list->capacity = cap;
    }
    list->items[list->count++] = obj;
}

bool glx_ObjectListRemove(GlxObjectList* list, GlxObject* obj) {
    if (!list) return false;
    for (size_t i = 0; i < list->count; ++i) {
        if (list->items[i] == obj) {
            // Closes the gap and keeps the order: removing index 1 of 5 moves 3 entries. Only the
            // first match goes; a later duplicate stays.
            memmove(list->items + i, list->items + i + 1, (list->count - i - 1) * sizeof(GlxObject*));
            --list->count;
            return true;
        }
    }
    return false;
}

void glx_ObjectListClear(GlxObjectList* list) {
    if (!list) return;
    // Frees the array alone; the objects in it are not destroyed.
    glx_MemFree(list->items);
    list->items = nullptr;
    list->count = list->capacity = 0;
}

// Checks the whole list before entering any child list, so a match at this level wins over a
// deeper one, even one under an earlier entry. A null child list counts as empty.
static GlxObject* find_by_tag(const GlxObjectList* list, GlxTag tag, int depth) {
    if (!list || depth > 64) return nullptr;   // containers never nest this deep
    for (size_t i = 0; i < list->count; ++i)
        if (list->items[i]->tag == tag) return list->items[i];
    for (size_t i = 0; i < list->count; ++i) {
        GlxObject* o = list->items[i];
        auto children = glx_ObjectMethod<GLX_M_CHILDREN>(o);
        if (!children) continue;
        if (GlxObject* hit = find_by_tag(children(o), tag, depth + 1)) return hit;
    }
    return nullptr;
}

GlxObject* glx_ObjectListFindByTag(const GlxObjectList* list, GlxTag tag) {
    // Objects without a tag hold null, so a null search would otherwise match the first of them.
    if (!tag) return nullptr;
    return find_by_tag(list, tag, 0);
}

// ---- the resource provider ------------------------------------------------------------

static const GlxResourceProvider* g_provider = nullptr;
bool glx__ResMemoFind(GlxResId dict, const char* name, GlxResId* out);   // glx_resmemo.cpp

const GlxResourceProvider* glx_SetResourceProvider(const GlxResourceProvider* p) {
    if (p) {
        if (p->version != 1) GLX_RAISE(&glx_ExArg, "resource provider: version %d", p->version);
        // get_boolean is not among the required slots; glx_ResBoolean tests for it and can read an
        // integer instead.
        if (!p->open_file || !p->close_file || !p->child_id || !p->get_type || !p->child_count ||
            !p->dict_child_at || !p->get_integer || !p->get_tag || !p->get_string ||
            !p->get_element_integer)
            GLX_RAISE(&glx_ExArg, "resource provider \"%s\": a required slot is missing",
                      p->name ? p->name : "");
    }
    const GlxResourceProvider* old = g_provider;
    // Only the pointer is kept, so the provider must outlive its use. A rejected provider raises
    // above and leaves the current one installed; null removes it. The old one is returned so that
    // a caller can put it back.
    g_provider = p;
    return old;
}

const GlxResourceProvider* glx_GetResourceProvider() { return g_provider; }

GlxResId glx_ResChild(GlxResId dict, const char* name) {
    if (!g_provider || !dict || !name) return 0;
    // A memo hit is returned as it is, without asking the provider, even when the id is 0.
    if (GlxResId found = 0; glx__ResMemoFind(dict, name, &found)) return found;
    return g_provider->child_id(dict, glx_InternTag(name));
}

long glx_ResInteger(GlxResId dict, const char* name, long fallback) {
    GlxResId id = glx_ResChild(dict, name);
    long v = 0;
    // A nonzero id implies a provider, since glx_ResChild returns 0 without one; the other readers
    // rely on this too.
    if (id && g_provider->get_integer(id, &v)) return v;
    return fallback;
}

bool glx_ResBoolean(GlxResId dict, const char* name, bool fallback) {
    GlxResId id = glx_ResChild(dict, name);
    if (!id) return fallback;
    bool b = false;
    // A value that does not read as a boolean is tried as an integer, where any nonzero number is
    // true. The fallback is used only if both fail.
    if (g_provider->get_boolean && g_provider->get_boolean(id, &b)) return b;
    long v = 0;
    if (g_provider->get_integer(id, &v)) return v != 0;
    return fallback;
}

GlxTag glx_ResTag(GlxResId dict, const char* name) {
    GlxResId id = glx_ResChild(dict, name);
    GlxTag t = nullptr;
    if (id && g_provider->get_tag(id, &t)) return t;
    return nullptr;
}

GlxChar* glx_ResString(GlxResId dict, const char* name) {
    GlxResId id = glx_ResChild(dict, name);
    return id ? g_provider->get_string(id) : nullptr;
}

bool glx_ResRect(GlxResId dict, const char* name, GlxRect* out) {
    GlxResId id = glx_ResChild(dict, name);
    // Elements after the fourth are ignored. On every failure the output is left untouched.
    if (!id || g_provider->get_type(id) != GLX_RES_ARRAY || g_provider->child_count(id) < 4)
        return false;
    long v[4];
    for (int i = 0; i < 4; ++i) {
        if (!g_provider->get_element_integer(id, i, &v[i])) return false;
        // Values must fit a signed 16-bit number, so 40000 is refused, not cut down.
        if (v[i] < -32768 || v[i] > 32767) return false;
    }
    // A position may be negative, a width or height may not.
    if (v[2] < 0 || v[3] < 0) return false;
    *out = glx_RectMake((int)v[0], (int)v[1], (int)v[2], (int)v[3]);
    return true;
}

GlxResId glx_ResOpenFile(const char* file_name) {
    if (!g_provider || !file_name) return 0;
    return g_provider->open_file(file_name);
}

void glx_ResCloseFile(GlxResId root) {
    // The close goes to the provider installed now, so a file should be closed before its provider
    // is replaced.
    if (g_provider && root) g_provider->close_file(root);
}

// ---- rectangles and matrices --------------------------------------------------------------

void glx_RectBoundsOf(const GlxRect* rects, int count, GlxRect* out) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const GlxRect& r = rects[i];
        // Empty rectangles are skipped so that one at the origin cannot stretch the bounds. If all
        // are empty, the result is all zero.
        if (r.w <= 0 || r.h <= 0) continue;
        if (!any) {
            x0 = r.x; y0 = r.y; x1 = r.x + r.w; y1 = r.y + r.h;
            any = true;
        } else {
            x0 = std::min(x0, (int)r.x); y0 = std::min(y0, (int)r.y);
            // Works with edges, not sizes: (10,10,20,20) and (40,5,10,10) span 10 to 50 and 5 to
            // 30, giving (10,5,40,25).
            x1 = std::max(x1, r.x + r.w); y1 = std::max(y1, r.y + r.h);
        }
    }
    *out = glx_RectMake(x0, y0, x1 - x0, y1 - y0);
}

void glx_RectIntersect(const GlxRect* a, const GlxRect* b, GlxRect* out) {
    int x0 = std::max(a->x, b->x), y0 = std::max(a->y, b->y);
    int x1 = std::min(a->x + a->w, b->x + b->w), y1 = std::min(a->y + a->h, b->y + b->h);
    // Rectangles that merely touch do not overlap: 0 to 10 and 10 to 20 give equal edges and the
    // all-zero rectangle.
    if (x1 <= x0 || y1 <= y0) *out = glx_RectMake(0, 0, 0, 0);
    else *out = glx_RectMake(x0, y0, x1 - x0, y1 - y0);
}

void glx_RectUnion(const GlxRect* a, const GlxRect* b, GlxRect* out) {
    // Copies the inputs, so the output may be either of them. Union with an empty rectangle gives
    // the other one.
    GlxRect two[2] = {*a, *b};
    glx_RectBoundsOf(two, 2, out);
}

// Order matters: moving by 5 and then scaling by 2 gives tx = 5 * 2 = 10, while the reverse order
// gives 5.
GlxMatrix glx_MatrixMultiply(const GlxMatrix* m, const GlxMatrix* n) {
    // Apply m, then n.
    return GlxMatrix{m->a * n->a + m->b * n->c,      m->a * n->b + m->b * n->d,
                     m->c * n->a + m->d * n->c,      m->c * n->b + m->d * n->d,
                     m->tx * n->a + m->ty * n->c + n->tx, m->tx * n->b + m->ty * n->d + n->ty};
}

bool glx_MatrixInvert(const GlxMatrix* m, GlxMatrix* out) {
    double det = (double)m->a * m->d - (double)m->b * m->c;
    // A determinant this near zero has no usable inverse; the output is then left as it was.
    if (std::fabs(det) < 1e-12) return false;
    // Scale 2 with tx 10 has determinant 4, so ia is 0.5 and the new tx is -5. A point at 3 goes
    // to 16, and back through 8 - 5 to 3.
    double ia = m->d / det, ib = -m->b / det, ic = -m->c / det, id = m->a / det;
    *out = GlxMatrix{(float)ia, (float)ib, (float)ic, (float)id,
                     (float)(-(m->tx * ia + m->ty * ic)), (float)(-(m->tx * ib + m->ty * id))};
    return true;
}

// Slots listed in glx_InputSlots share the button-down signature, so one return type serves them
// all. Any other slot gives an empty method, because its signature may differ.
GlxSlotMethod<GLX_M_BUTTON_DOWN> glx_InputMethod(const GlxClass* cls, int slot) {
    for (int s : glx_InputSlots)
        if (s == slot) return glx_MethodAs<GLX_M_BUTTON_DOWN>(glx_ClassGetMethod(cls, slot));
    return {};
}

// Accepts only the listed input slots, so a handler cannot land in a slot called with other
// arguments.
void glx_ClassSetInputMethod(GlxClass* cls, int slot, GlxMethod method) {
    for (int s : glx_InputSlots)
        if (s == slot) return glx_ClassSetMethod(cls, slot, method);
    GLX_RAISE(&glx_ExRange, "glx_ClassSetInputMethod: slot %d is not an input slot", slot);
}
