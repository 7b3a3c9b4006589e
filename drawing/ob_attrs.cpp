// ob_attrs.cpp - attribute sets: counted sharing, copy-on-write setting
// through attribute lists, reading, dumps and the attribute symbol table
// of an object manager.
//
// Invariant: a set is never changed in place once it has holders; an
// object's change builds a changed copy and moves the object over to it,
// and only when the result differs.  Paints, the dash and the line-end
// shape are always deep-copied into a set, so no two sets share a record.
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/status.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "kit/glx.h"

namespace {

bool is_double_id(int id) { return id == 17 || id == 19 || id == 20 || id == 21; }

bool is_pointer_id(int id) {
    switch (id) {
    case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 9: case 11: case 14:
    case 16: case 18: case 22: case 29: case 30: case 32:
        return true;
    default:
        return false;
    }
}

// Reads one set item from a variadic list; false at the terminator.
bool next_set_item(va_list& ap, AttrItem* it) {
    it->id = va_arg(ap, int);
    it->mask = 0;
    it->v.i = 0;
    if (it->id == AT_END) return false;
    if (it->id < 1 || it->id > AT_LAST) return true;   // no value, skipped
    if (is_double_id(it->id)) it->v.d = va_arg(ap, double);
    else if (is_pointer_id(it->id)) it->v.p = va_arg(ap, const void*);
    else it->v.i = va_arg(ap, int);
    return true;
}

bool next_get_item(va_list& ap, AttrItem* it) {
    it->id = va_arg(ap, int);
    it->mask = 0;
    it->v.out = nullptr;
    if (it->id == AT_END) return false;
    if (it->id == AT_LOCK_QUERY) it->mask = va_arg(ap, unsigned);
    it->v.out = va_arg(ap, void*);
    return true;
}

bool line_on(const RenderAttrs* r) { return r->line_paint.kind != PAINT_HOLLOW; }

void set_paint_solid_black(Paint* p) {
    std::memset(&p->u, 0, sizeof p->u);
    clr_SetRGB(&p->u.color, 0, 0, 0);
}

// Changes a paint's kind by value.  Kinds 1-4 need their record, so a
// plain kind change to one of them is refused (false); leaving a record
// kind frees the record.
bool change_paint_kind(Paint* p, int32_t kind) {
    if (kind >= PAINT_IMAGE && kind <= PAINT_PATTERN) return false;
    if (p->kind >= PAINT_IMAGE && p->kind <= PAINT_PATTERN) {
        rdr_PaintFree(p);
        set_paint_solid_black(p);
    }
    p->kind = kind;
    return true;
}

// Replaces a paint by a deep copy of another; false when the copy fails.
bool replace_paint(Paint* dst, const Paint* src) {
    Paint tmp;
    std::memset(&tmp, 0, sizeof tmp);
    tmp.kind = PAINT_HOLLOW;
    if (rdr_PaintCopy(&tmp, src) != 0) return false;
    rdr_PaintFree(dst);
    *dst = tmp;
    return true;
}

void set_record_paint(Paint* p, int32_t kind, void* rec) {
    rdr_PaintFree(p);
    p->u.record = rec;
    p->kind = kind;
}

}  // namespace

// ---- sets ---------------------------------------------------------------------

int ob_AttrSetInit(AttrSet* set) {
    if (!set) return -1;
    set->render_attrs = rdr_New();
    if (!set->render_attrs) return -1;
    set->set_flags = 0;
    set->locks = 0;
    set->conversion_quality = 1;
    set->scale_quality = 0x111;
    set->ref_count = 0;
    set->name = nullptr;
    return 0;
}

AttrSet* ob_AttrSetNew(AttrSet* set) {
    if (set) return set;
    auto* s = static_cast<AttrSet*>(glx_MemTryAllocZeroed(sizeof(AttrSet)));
    if (!s) return nullptr;
    if (ob_AttrSetInit(s) != 0) {
        glx_MemFree(s);
        return nullptr;
    }
    return s;
}

AttrSet* ob_AttrSetAcquire(AttrSet* set, void*) {
    AttrSet* s = ob_AttrSetNew(set);
    if (s) s->ref_count++;
    return s;
}

AttrSet* ob_AttrSetNewCopy(const AttrSet* src, const char* name) {
    AttrSet* s = ob_AttrSetNew(nullptr);
    if (!s) return nullptr;
    if ((src && ob_AttrSetCopy(s, src) != 0) || (name && ob_AttrSetSetName(s, name) != 0)) {
        ob_AttrSetFree(s);
        return nullptr;
    }
    return s;
}

AttrSet* ob_AttrSetNewNamed(const AttrSet* src, const char* name, void* holder) {
    AttrSet* s = ob_AttrSetNewCopy(src, name);
    if (s) ob_AttrSetRetain(s, holder);
    return s;
}

int ob_AttrSetRetain(AttrSet* set, void*) {
    if (set) set->ref_count++;
    return 0;
}

int ob_AttrSetUnref(AttrSet* set, void*) {
    if (!set || set->ref_count == 0) return -1;
    set->ref_count--;
    return 0;
}

uint32_t ob_AttrSetRefCount(const AttrSet* set) { return set ? set->ref_count : 0; }

int ob_AttrSetRelease(AttrSet* set, void* holder) {
    if (!set || ob_AttrSetUnref(set, holder) != 0) return -1;
    return ob_AttrSetFree(set);
}

int ob_AttrSetFree(AttrSet* set) {
    if (!set) return -1;
    if (set->ref_count > 0) return 0;
    rdr_Free(set->render_attrs);
    glx_MemFree(set->name);
    glx_MemFree(set);
    return 0;
}

int ob_AttrSetSetName(AttrSet* set, const char* name) {
    if (!set) return -1;
    if (!name || !*name) {
        glx_MemFree(set->name);
        set->name = nullptr;
        return 0;
    }
    if (set->name && std::strcmp(set->name, name) == 0) return 0;
    if (set->name && std::strlen(set->name) == std::strlen(name)) {
        std::memcpy(set->name, name, std::strlen(name));
        return 0;
    }
    char* n = glx_MemTryStrdup(name);
    if (!n) return -1;
    glx_MemFree(set->name);
    set->name = n;
    return 0;
}

int ob_AttrSetEqual(const AttrSet* a, const AttrSet* b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    return rdr_Equal(a->render_attrs, b->render_attrs) && a->set_flags == b->set_flags &&
           a->locks == b->locks && a->scale_quality == b->scale_quality &&
           a->conversion_quality == b->conversion_quality;
}

int ob_AttrSetCopy(AttrSet* dst, const AttrSet* src) {
    if (!dst || !src) return -1;
    if (dst == src) return 0;
    if (src->render_attrs) {
        // A fresh record takes the deep copy; the old one (with its
        // paints, dash and shape) is freed only when the copy succeeded.
        RenderAttrs* r = rdr_New();
        if (!r) return -1;
        rdr_FreeParts(r);
        if (rdr_Copy(r, src->render_attrs) != 0) {
            rdr_Free(r);
            return -1;
        }
        rdr_Free(dst->render_attrs);
        dst->render_attrs = r;
    }
    dst->set_flags = src->set_flags;
    dst->locks = src->locks;
    dst->scale_quality = src->scale_quality;
    dst->conversion_quality = src->conversion_quality;
    return ob_AttrSetSetName(dst, src->name);
}

// ---- applying one item ---------------------------------------------------------------
// One row per attribute id.  A plain row names a scalar field (of the
// render attributes or of the set), the lock bit that refuses a change,
// a mask of the value and what a change reports; the generic applier
// compares, stores and reports.  Paints, records and lock operations need
// more than a store: their rows carry their own step.

namespace {

enum FieldKind : uint8_t {
    F_NONE,         // no value: nothing changes
    F_RENDER_INT,   // int32_t in RenderAttrs
    F_RENDER_FLOAT, // float in RenderAttrs, given as a double
    F_SET_U32,      // uint32_t in AttrSet
    F_STEP,         // the row's own step
};

// What a changed plain field reports.
enum ChangeRule : uint8_t {
    R_REDRAW,                 // CH_REDRAW
    R_STROKE,                 // CH_STROKE
    R_REDRAW_IF_FILLED,       // CH_REDRAW while the fill is not hollow
    R_STROKE_IF_LINE,         // CH_STROKE while the line is not hollow
    R_STROKE_IF_LINE_WIDTH,   // CH_STROKE while the line shows and is wider than 0
};

typedef uint32_t (*AttrStep)(AttrSet* set, RenderAttrs* r, const AttrItem* it);

struct AttrField {
    int32_t id;
    FieldKind kind;
    uint32_t lock;        // a set lock bit that refuses the item (0: none)
    size_t offset;        // of the field in RenderAttrs or AttrSet
    uint32_t mask;        // of an integer value (compared and stored masked)
    ChangeRule rule;
    AttrStep step;        // F_STEP rows
};

uint32_t report(ChangeRule rule, const RenderAttrs* r) {
    switch (rule) {
    case R_REDRAW: return CH_REDRAW;
    case R_STROKE: return CH_STROKE;
    case R_REDRAW_IF_FILLED: return r->fill_paint.kind != PAINT_HOLLOW ? CH_REDRAW : 0;
    case R_STROKE_IF_LINE: return line_on(r) ? CH_STROKE : 0;
    case R_STROKE_IF_LINE_WIDTH: return line_on(r) && r->line_width > 0 ? CH_STROKE : 0;
    }
    return 0;
}

// ---- steps of the rows that are not plain fields ----

uint32_t step_set(AttrSet* set, RenderAttrs*, const AttrItem* it) {
    auto* src = static_cast<const AttrSet*>(it->v.p);
    if (!src || ob_AttrSetEqual(set, src)) return 0;
    return ob_AttrSetCopy(set, src) == 0 ? CH_ATTRS : 0;
}

uint32_t step_render(AttrSet* set, RenderAttrs* r, const AttrItem* it) {
    auto* src = static_cast<const RenderAttrs*>(it->v.p);
    if (!src) return 0;
    // The copy is made before the old record goes, so the set's own record
    // given back to it copies safely and still counts as a change.
    (void)r;
    RenderAttrs* n = rdr_New();
    if (!n) return 0;
    rdr_FreeParts(n);
    if (rdr_Copy(n, src) != 0) {
        rdr_Free(n);
        return 0;
    }
    rdr_Free(set->render_attrs);
    set->render_attrs = n;
    return CH_ATTRS;
}

uint32_t step_fill_paint(AttrSet*, RenderAttrs* r, const AttrItem* it) {
    if (!it->v.p) return 0;
    return replace_paint(&r->fill_paint, static_cast<const Paint*>(it->v.p)) ? CH_ATTRS : 0;
}

uint32_t step_line_paint(AttrSet*, RenderAttrs* r, const AttrItem* it) {
    if (!it->v.p) return 0;
    return replace_paint(&r->line_paint, static_cast<const Paint*>(it->v.p)) ? CH_REDRAW : 0;
}

uint32_t step_fill_kind(AttrSet*, RenderAttrs* r, const AttrItem* it) {
    int32_t k = int16_t(it->v.i & 0xffff);
    if (k == r->fill_paint.kind) return 0;
    int32_t old = r->fill_paint.kind;
    if (!change_paint_kind(&r->fill_paint, k)) return 0;
    return (old == PAINT_HOLLOW || k == PAINT_HOLLOW) ? CH_ATTRS : 0;
}

uint32_t step_line_kind(AttrSet*, RenderAttrs* r, const AttrItem* it) {
    int32_t k = int32_t(it->v.i);
    if (k == r->line_paint.kind) return 0;
    int32_t old = r->line_paint.kind;
    if (!change_paint_kind(&r->line_paint, k)) return 0;
    return ((old == PAINT_HOLLOW) != (k == PAINT_HOLLOW) && r->line_width > 0) ? CH_STROKE : 0;
}

// A solid colour: a paint of another kind becomes solid unless its kind
// is locked; a solid paint takes the colour.
void set_solid_color(Paint* p, const ColorValue* c, bool kind_locked) {
    if (!kind_locked && p->kind != PAINT_SOLID) {
        change_paint_kind(p, PAINT_SOLID);
        p->u.color = *c;
    }
    if (p->kind == PAINT_SOLID && !clr_Equal(&p->u.color, c)) p->u.color = *c;
}

uint32_t step_fill_color(AttrSet* set, RenderAttrs* r, const AttrItem* it) {
    if (!it->v.p) return 0;
    set_solid_color(&r->fill_paint, static_cast<const ColorValue*>(it->v.p), set->locks & LK_FILL);
    return CH_ATTRS;
}

uint32_t step_line_color(AttrSet* set, RenderAttrs* r, const AttrItem* it) {
    if (!it->v.p) return 0;
    uint32_t bits = r->line_paint.kind != PAINT_SOLID ? CH_REDRAW : 0;
    set_solid_color(&r->line_paint, static_cast<const ColorValue*>(it->v.p), set->locks & LK_LINEFILL);
    return bits;
}

// A fill by a record (image, gradient, hatch, pattern): the set keeps a copy.
template <class T, T* (*COPY)(const T*), int32_t KIND>
uint32_t step_record_fill(AttrSet*, RenderAttrs* r, const AttrItem* it) {
    if (!it->v.p) return 0;
    T* copy = COPY(static_cast<const T*>(it->v.p));
    if (!copy) return 0;
    set_record_paint(&r->fill_paint, KIND, copy);
    return CH_ATTRS;
}

uint32_t step_dash(AttrSet*, RenderAttrs* r, const AttrItem* it) {
    auto* d = static_cast<const DashRecord*>(it->v.p);
    if (d ? rdr_DashEqual(&r->dash, d) : !r->dash.vector) return 0;
    if (rdr_SetLineDash(r, d) != 0) return 0;
    return report(R_STROKE_IF_LINE, r);
}

uint32_t step_dash_vector(AttrSet*, RenderAttrs* r, const AttrItem* it) {
    auto* v = static_cast<const GrowArray*>(it->v.p);
    if (rdr_DashVectorEqual(r->dash.vector, v)) return 0;
    DashRecord d{r->dash.offset, const_cast<GrowArray*>(v)};
    if (rdr_SetLineDash(r, &d) != 0) return 0;
    return report(R_STROKE_IF_LINE, r);
}

uint32_t step_lock_word(AttrSet* set, RenderAttrs*, const AttrItem* it) {
    if (it->v.p) set->locks = *static_cast<const uint32_t*>(it->v.p);
    return 0;
}
uint32_t step_lock_on(AttrSet* set, RenderAttrs*, const AttrItem* it) {
    set->locks |= uint32_t(it->v.i);
    return 0;
}
uint32_t step_lock_off(AttrSet* set, RenderAttrs*, const AttrItem* it) {
    set->locks &= ~uint32_t(it->v.i);
    return 0;
}
// Any of the bits set clears them all; none set sets them all.
uint32_t step_lock_toggle(AttrSet* set, RenderAttrs*, const AttrItem* it) {
    uint32_t bits = uint32_t(it->v.i);
    if (set->locks & bits) set->locks &= ~bits;
    else set->locks |= bits;
    return 0;
}

uint32_t step_shadow(AttrSet*, RenderAttrs* r, const AttrItem* it) {
    auto* sh = static_cast<const ShadowRecord*>(it->v.p);
    if (!sh) {
        if (!r->shadow_on) return 0;
        r->shadow_on = 0;
        return CH_STROKE;
    }
    if (r->shadow_on && rdr_ShadowEqual(&r->shadow, sh)) return 0;
    r->shadow_on = 1;
    r->shadow = *sh;
    return CH_STROKE;
}

uint32_t step_shadow_color(AttrSet*, RenderAttrs* r, const AttrItem* it) {
    if (!it->v.p) return 0;
    auto* c = static_cast<const ColorValue*>(it->v.p);
    if (clr_Equal(&r->shadow.color, c)) return 0;
    r->shadow.color = *c;
    return r->shadow_on ? CH_STROKE : 0;
}

uint32_t step_arrow_path(AttrSet*, RenderAttrs* r, const AttrItem* it) {
    // The set keeps its own copy of the shape.
    if (rdr_SetArrowPath(r, static_cast<const PathRecord*>(it->v.p)) != 0) return 0;
    return CH_STROKE;
}

uint32_t step_area(AttrSet* set, RenderAttrs*, const AttrItem* it) {
    if (it->v.i) set->set_flags |= 0x1;
    else set->set_flags &= ~0x1;
    return CH_ATTRS;
}

#define RENDER(field) offsetof(RenderAttrs, field)
#define SETF(field) offsetof(AttrSet, field)
#define STEP(id, lock, fn) {id, F_STEP, lock, 0, 0, R_REDRAW, fn}

// ORDER: AttrId (row i is id i).
constexpr AttrField kFields[] = {
    {AT_END, F_NONE, 0, 0, 0, R_REDRAW, nullptr},
    STEP(AT_SET, 0, step_set),
    STEP(AT_RENDER, 0, step_render),
    STEP(AT_FILL_PAINT, LK_FILL, step_fill_paint),
    STEP(AT_FILL_KIND, LK_FILL, step_fill_kind),
    STEP(AT_FILL_COLOR, LK_FILLCOLOR, step_fill_color),
    STEP(AT_IMAGE_FILL, LK_FILL, (step_record_fill<ImageFill, rdr_ImageCopy, PAINT_IMAGE>)),
    STEP(AT_GRAD_FILL, LK_FILL, (step_record_fill<GradientFill, rdr_GradientCopy, PAINT_GRAD>)),
    STEP(AT_HATCH_FILL, LK_FILL, (step_record_fill<HatchFill, rdr_HatchCopy, PAINT_HATCH>)),
    STEP(AT_PATTERN_FILL, LK_FILL, (step_record_fill<PatternFill, rdr_PatternCopy, PAINT_PATTERN>)),
    {AT_FILL_RULE, F_RENDER_INT, LK_FILLRULE, RENDER(fill_rule), ~0u, R_REDRAW_IF_FILLED, nullptr},
    STEP(AT_LINE_PAINT, LK_LINEFILL, step_line_paint),
    STEP(AT_LINE_KIND, LK_LINEFILL, step_line_kind),
    {AT_LINE_CAP, F_RENDER_INT, LK_LINECAP, RENDER(line_cap), ~0u, R_STROKE_IF_LINE_WIDTH, nullptr},
    STEP(AT_LINE_COLOR, LK_LINECOLOR, step_line_color),
    {AT_LINE_JOIN, F_RENDER_INT, LK_LINEJOIN, RENDER(line_join), ~0u, R_STROKE_IF_LINE_WIDTH, nullptr},
    STEP(AT_DASH, LK_LINEDASH, step_dash),
    {AT_DASH_OFFSET, F_RENDER_FLOAT, LK_LINEDASH, RENDER(dash.offset), 0, R_STROKE_IF_LINE, nullptr},
    STEP(AT_DASH_VECTOR, LK_LINEDASH, step_dash_vector),
    {AT_LINE_WIDTH, F_RENDER_FLOAT, LK_LINEWIDTH, RENDER(line_width), 0, R_STROKE_IF_LINE, nullptr},
    {AT_MITER_LIMIT, F_RENDER_FLOAT, LK_MITERLIMIT, RENDER(miter_limit), 0, R_STROKE_IF_LINE_WIDTH, nullptr},
    {AT_FLATNESS, F_RENDER_FLOAT, LK_FLATNESS, RENDER(flatness), 0, R_REDRAW, nullptr},
    STEP(AT_LOCK_WORD, 0, step_lock_word),
    {AT_LOCK_QUERY, F_NONE, 0, 0, 0, R_REDRAW, nullptr},
    STEP(AT_LOCK_ON, 0, step_lock_on),
    STEP(AT_LOCK_OFF, 0, step_lock_off),
    STEP(AT_LOCK_TOGGLE, 0, step_lock_toggle),
    {AT_SCALE_QUALITY, F_SET_U32, 0, SETF(scale_quality), ~0u, R_REDRAW, nullptr},
    {AT_CONV_QUALITY, F_SET_U32, 0, SETF(conversion_quality), ~0u, R_REDRAW, nullptr},
    STEP(AT_SHADOW, LK_SHADOW, step_shadow),
    STEP(AT_SHADOW_COLOR, LK_SHADOW, step_shadow_color),
    {AT_ARROW_FLAGS, F_RENDER_INT, 0, RENDER(arrow_flags), 0xffu, R_STROKE, nullptr},
    STEP(AT_ARROW_PATH, 0, step_arrow_path),
    STEP(AT_AREA, 0, step_area),
};
static_assert(sizeof kFields / sizeof kFields[0] == AT_LAST + 1, "one row per attribute id");

#undef RENDER
#undef SETF
#undef STEP

constexpr bool rows_in_order() {
    for (int i = 0; i <= AT_LAST; ++i)
        if (kFields[i].id != i) return false;
    return true;
}
static_assert(rows_in_order(), "kFields rows follow AttrId");

}  // namespace

uint32_t ob_AttrSetApplyOne(AttrSet* set, const AttrItem* it) {
    if (!set || !set->render_attrs || it->id < 0 || it->id > AT_LAST) return 0;
    const AttrField& f = kFields[it->id];
    RenderAttrs* r = set->render_attrs;
    if (f.lock && (set->locks & f.lock)) return 0;
    switch (f.kind) {
    case F_NONE: return 0;
    case F_STEP: return f.step(set, r, it);
    case F_RENDER_INT: {
        auto* field = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(r) + f.offset);
        int32_t v = int32_t(uint32_t(it->v.i) & f.mask);
        if (v == int32_t(uint32_t(*field) & f.mask)) return 0;
        *field = v;
        return report(f.rule, r);
    }
    case F_RENDER_FLOAT: {
        auto* field = reinterpret_cast<float*>(reinterpret_cast<char*>(r) + f.offset);
        float v = float(it->v.d);
        if (v == *field) return 0;
        *field = v;
        return report(f.rule, r);
    }
    case F_SET_U32: {
        auto* field = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(set) + f.offset);
        uint32_t v = uint32_t(it->v.i) & f.mask;
        if (v == *field) return 0;
        *field = v;
        return report(f.rule, r);
    }
    }
    return 0;
}

uint32_t ob_AttrSetApplyList(AttrSet* set, const AttrItem* list) {
    if (!set || !list) return 0;
    uint32_t bits = 0;
    for (; list->id != AT_END; list++) bits |= ob_AttrSetApplyOne(set, list);
    return bits;
}

uint32_t ob_AttrSetApplyV(AttrSet* set, va_list ap) {
    uint32_t bits = 0;
    AttrItem it;
    va_list cp;
    va_copy(cp, ap);
    while (next_set_item(cp, &it))
        if (set) bits |= ob_AttrSetApplyOne(set, &it);
    va_end(cp);
    return bits;
}

uint32_t ob_AttrSetApply(AttrSet* set, ...) {
    va_list ap;
    va_start(ap, set);
    uint32_t bits = ob_AttrSetApplyV(set, ap);
    va_end(ap);
    return bits;
}

// ---- attribute-list blocks -------------------------------------------------------------
// A typed list holds one AttrItem per item (a double, a pointer, an id
// without a value or a lock query alike) and one for its terminator.

namespace {
size_t list_items(const AttrItem* list) {
    size_t n = 0;
    while (list[n].id != AT_END) n++;
    return n;
}
}  // namespace

size_t ob_AttrListSize(const AttrItem* list) {
    if (!list) return 0;
    // Counted as the list's words: the id and its value, the value of the
    // double-valued ids taking two words, an id without a value only its
    // own word, and the terminator one more.
    size_t words = 1;
    for (const AttrItem* it = list; it->id != AT_END; it++) {
        if (it->id < 1 || it->id > AT_LAST) words += 1;
        else if (is_double_id(it->id)) words += 3;
        else words += 2;
    }
    return words * kAttrListWord;
}

AttrItem* ob_AttrListDup(size_t size, const AttrItem* list) {
    // A block smaller than the list would hold it without its terminator.
    if (!list || size < ob_AttrListSize(list)) return nullptr;
    size_t items = list_items(list) + 1;
    // Words to spare become ended items to spare (an item takes at least
    // two words).
    size_t spare = (size - ob_AttrListSize(list) + 2 * kAttrListWord - 1) / (2 * kAttrListWord);
    auto* block = static_cast<AttrItem*>(glx_MemTryAllocZeroed((items + spare) * sizeof(AttrItem)));
    if (!block) return nullptr;
    std::memcpy(block, list, items * sizeof(AttrItem));
    return block;                        // the rest is zero: terminators
}

AttrItem* ob_AttrListAppend(AttrItem* block, const AttrItem* list) {
    if (!block) return ob_AttrListDup(ob_AttrListSize(list), list);
    if (!list || list->id == AT_END) return block;
    size_t have = list_items(block), add = list_items(list);
    // The second list may lie inside the block (a list appended to itself):
    // it moves with the block.
    auto at = reinterpret_cast<uintptr_t>(list), lo = reinterpret_cast<uintptr_t>(block);
    bool inside = at >= lo && at < lo + (have + 1) * sizeof(AttrItem);
    size_t offset = inside ? (at - lo) / sizeof(AttrItem) : 0;
    auto* grown = static_cast<AttrItem*>(glx_MemTryRealloc(block, (have + add + 1) * sizeof(AttrItem)));
    if (!grown) return nullptr;
    const AttrItem* from = inside ? grown + offset : list;
    std::memmove(grown + have, from, (add + 1) * sizeof(AttrItem));
    return grown;
}

namespace {

int get_one(const AttrSet* set, const AttrItem* it) {
    if (it->id < 1 || it->id > AT_LAST || !it->v.out || !set->render_attrs) return -1;
    const RenderAttrs* r = set->render_attrs;
    void* out = it->v.out;
    switch (it->id) {
    case AT_SET: *static_cast<const AttrSet**>(out) = set; return 0;
    case AT_RENDER: *static_cast<RenderAttrs**>(out) = set->render_attrs; return 0;
    case AT_FILL_PAINT: *static_cast<Paint*>(out) = r->fill_paint; return 0;
    case AT_FILL_KIND: *static_cast<int32_t*>(out) = r->fill_paint.kind; return 0;
    case AT_FILL_COLOR: *static_cast<ColorValue*>(out) = r->fill_paint.u.color; return 0;
    case AT_GRAD_FILL:
        if (r->fill_paint.kind != PAINT_GRAD || !r->fill_paint.u.grad) return -1;
        *static_cast<GradientFill*>(out) = *r->fill_paint.u.grad;
        return 0;
    case AT_FILL_RULE: *static_cast<int32_t*>(out) = r->fill_rule; return 0;
    case AT_LINE_PAINT: *static_cast<Paint*>(out) = r->line_paint; return 0;
    case AT_LINE_KIND: *static_cast<int32_t*>(out) = r->line_paint.kind; return 0;
    case AT_LINE_CAP: *static_cast<int32_t*>(out) = r->line_cap; return 0;
    case AT_LINE_COLOR: *static_cast<ColorValue*>(out) = r->line_paint.u.color; return 0;
    case AT_LINE_JOIN: *static_cast<int32_t*>(out) = r->line_join; return 0;
    case AT_DASH: *static_cast<const DashRecord**>(out) = &r->dash; return 0;
    case AT_DASH_OFFSET: *static_cast<float*>(out) = r->dash.offset; return 0;
    case AT_DASH_VECTOR: *static_cast<GrowArray**>(out) = r->dash.vector; return 0;
    case AT_LINE_WIDTH: *static_cast<float*>(out) = r->line_width; return 0;
    case AT_MITER_LIMIT: *static_cast<float*>(out) = r->miter_limit; return 0;
    case AT_FLATNESS: *static_cast<float*>(out) = r->flatness; return 0;
    case AT_LOCK_WORD: *static_cast<uint32_t*>(out) = set->locks; return 0;
    case AT_LOCK_QUERY: *static_cast<uint32_t*>(out) = set->locks & it->mask; return 0;
    case AT_SCALE_QUALITY: *static_cast<int32_t*>(out) = int32_t(set->scale_quality); return 0;
    case AT_CONV_QUALITY: *static_cast<int32_t*>(out) = int32_t(set->conversion_quality); return 0;
    case AT_SHADOW: *static_cast<ShadowRecord*>(out) = r->shadow; return 0;
    case AT_SHADOW_COLOR: *static_cast<ColorValue*>(out) = r->shadow.color; return 0;
    case AT_ARROW_FLAGS: *static_cast<int32_t*>(out) = r->arrow_flags & 0xff; return 0;
    case AT_ARROW_PATH: *static_cast<PathRecord**>(out) = r->arrow_path; return 0;
    case AT_AREA: *static_cast<int32_t*>(out) = (set->set_flags & 0x1) ? 1 : 0; return 0;
    default: return -1;   // 6, 8, 9, 24-26 cannot be read
    }
}

int get_v(const AttrSet* set, va_list ap) {
    AttrItem it;
    va_list cp;
    va_copy(cp, ap);
    int rc = 0;
    while (next_get_item(cp, &it)) {
        if (!set || get_one(set, &it) != 0) {
            rc = -1;
            break;
        }
    }
    va_end(cp);
    return rc;
}

}  // namespace

int ob_AttrSetGetList(const AttrSet* set, const AttrItem* list) {
    if (!set || !list) return -1;
    for (; list->id != AT_END; list++)
        if (get_one(set, list) != 0) return -1;
    return 0;
}

int ob_AttrSetGet(const AttrSet* set, ...) {
    va_list ap;
    va_start(ap, set);
    int rc = get_v(set, ap);
    va_end(ap);
    return rc;
}

int ob_AttrSetDump(FILE* stream, const AttrSet* set) {
    if (!stream) stream = glx_DebugStdout();
    if (!set) return -1;
    glx_DebugStdio(stream, "OBJECT2 ATTRIBUTES: %s ref count = %d\n",
                   set->name ? set->name : "<NULL>", int(set->ref_count));
    glx_DebugStdio(stream, "RENDER ATTRIBUTES:\n");
    rdr_Dump(stream, set->render_attrs);
    uint32_t l = set->locks;
    glx_DebugStdio(stream,
                   "Locks:\tdelete:%d,edit:%d,group:%d,pathclose:%d,\n\tsmooth:%d,layer:%d,"
                   "print:%d,selection:%d\n",
                   l & 0x1, l & 0x2, l & 0x4, l & 0x8, l & 0x10, l & 0x20, l & 0x40, l & 0x80);
    glx_DebugStdio(stream, "\taspect:%d,translation:%d,rotation:%d,scale:%d,shear:%d,skew:%d",
                   l & 0x200, l & 0xc00, l & 0x1000, l & 0x2000, l & 0x4000, l & 0x8000);
    glx_DebugStdio(stream,
                   "\n\tfill:%d,fillcolor:%d,fillrule:%d,linecap:%d,linecolor:%d\n\tlinefill:%d,"
                   "flatness:%d,linejoin:%d,miterlimit:%d,linedash:%d\n\tlinewidth:%d\n",
                   l & 0x10000, l & 0x20000, l & 0x40000, l & 0x80000, l & 0x100000,
                   l & 0x200000, l & 0x4000000, l & 0x400000, l & 0x2000000, l & 0x800000,
                   l & 0x1000000);
    // The quality names belong to the raster library (empty until it has
    // started); the scale text is copied before the conversion's is asked.
    const ObRasterOps* r = ob_RasterOps();
    char scale[32] = "";
    if (r->option_text) snprintf(scale, sizeof scale, "%s", r->option_text(set->scale_quality));
    const char* conversion = r->dither_text ? r->dither_text(int(set->conversion_quality)) : "";
    glx_DebugStdio(stream, "Quality: scale = %0x (%s), conversion = %0x (%s)\n",
                   set->scale_quality, scale, set->conversion_quality, conversion ? conversion : "");
    return 0;
}

// ---- objects --------------------------------------------------------------------------

int ob_SetAttrsV(DrawObject* o, const AttrItem* list) {
    if (!o || (o->flags & OB_ATTRS_BORROWED)) return -1;
    AttrSet* n = ob_AttrSetNew(nullptr);
    if (!n) return -1;
    if (o->attrs && ob_AttrSetCopy(n, o->attrs) != 0) {
        ob_AttrSetFree(n);
        return -1;
    }
    uint32_t bits = ob_AttrSetApplyList(n, list);
    if (o->attrs && ob_AttrSetEqual(n, o->attrs)) {
        ob_AttrSetFree(n);
        return 0;
    }
    if (o->display_record) {
        uint32_t* word = static_cast<uint32_t*>(o->display_record);
        if (bits & CH_ATTRS) *word |= 0x10 | 0x40;
        if (bits & CH_STROKE) *word |= 0x20 | 0x40;
    }
    if (o->attrs) ob_AttrSetRelease(o->attrs, o);
    o->attrs = ob_AttrSetAcquire(n, o);
    // Borrowers never keep the released set, announced or not.
    ob_RefreshBorrowers(o);
    if (bits) ob_Notify(o, NT_ATTRIB);
    return 0;
}

int ob_SetAttrs(DrawObject* o, ...) {
    // Collect the variadic list into its typed form first, however long.
    std::vector<AttrItem> items;
    va_list ap;
    va_start(ap, o);
    AttrItem it;
    while (next_set_item(ap, &it)) items.push_back(it);
    va_end(ap);
    items.push_back(AttrItem{});
    items.back().id = AT_END;
    return ob_SetAttrsV(o, items.data());
}

int ob_SetAttrSet(DrawObject* o, AttrSet* set) {
    if (!o) return -1;
    if (o->attrs == set) return 0;
    if (o->flags & OB_ATTRS_BORROWED) return -1;
    AttrSet* n = ob_AttrSetAcquire(set, o);
    if (!n) return -1;
    if (o->attrs) ob_AttrSetRelease(o->attrs, o);
    o->attrs = n;
    // A whole set in place of another (undo puts one back) may change the
    // fill, the line and the shape: the display builds them all again, as
    // it would after the same change made through ob_SetAttrs.
    if (o->display_record) *static_cast<uint32_t*>(o->display_record) |= 0x10 | 0x20 | 0x40;
    ob_RefreshBorrowers(o);
    ob_Notify(o, NT_ATTRIB);
    return 0;
}

int ob_AttrSetChanged(DrawObject* o, AttrSet* set) {
    if (o && set && o->attrs == set && !(o->flags & OB_ATTRS_BORROWED)) ob_Notify(o, NT_ATTRIB);
    return 0;
}

int ob_GetAttrV(DrawObject* o, const AttrItem* list) {
    if (!o) return -1;
    if (!o->attrs) return 0;
    return ob_AttrSetGetList(o->attrs, list);
}

int ob_GetAttr(DrawObject* o, ...) {
    if (!o) return -1;
    if (!o->attrs) return 0;
    va_list ap;
    va_start(ap, o);
    int rc = get_v(o->attrs, ap);
    va_end(ap);
    return rc;
}

int ob_SetAttrsDeepV(DrawObject* o, const AttrItem* list) {
    if (!o) return -1;
    if (o->kind == OB_KIND_GROUP || o->kind == OB_KIND_CHART) {
        Ll2List* members = ob_Members(o);
        for (Ll2Node* n = members ? members->head : nullptr; n; n = n->next)
            ob_SetAttrsDeepV(static_cast<DrawObject*>(n->data), list);
    }
    return ob_SetAttrsV(o, list);
}

int ob_SetAttrsDeep(DrawObject* o, ...) {
    std::vector<AttrItem> items;
    va_list ap;
    va_start(ap, o);
    AttrItem it;
    while (next_set_item(ap, &it)) items.push_back(it);
    va_end(ap);
    items.push_back(AttrItem{});
    items.back().id = AT_END;
    return ob_SetAttrsDeepV(o, items.data());
}

// ---- attribute symbol table ---------------------------------------------------------

namespace {
int release_set(void* data, void*) {
    ob_AttrSetRelease(static_cast<AttrSet*>(data), nullptr);
    return 0;
}
}  // namespace

int att_Add(ObjectManager* m, const char* name, AttrSet* set) {
    if (!m || !name || !set) return -1;
    if (!m->attr_table) {
        m->attr_table = dict_create(1);
        if (!m->attr_table) return -1;
    }
    ob_AttrSetRetain(set, m);
    if (dict_add(m->attr_table, name, set) != 0) {
        ob_AttrSetUnref(set, m);
        return -1;
    }
    return 0;
}

AttrSet* att_Register(ObjectManager* m, const char* name, AttrSet* set) {
    if (!m || !name || !*name || !set || !set->name) return nullptr;
    if (att_Has(m, name)) return nullptr;
    if (std::strncmp(set->name, name, 25) != 0) return nullptr;
    if (att_Add(m, name, set) != 0) {
        if (set->ref_count == 0) ob_AttrSetFree(set);
        char text[160];
        std::snprintf(text, sizeof text, "qve error in %s at line %d\n", kv_source_name(__FILE__), __LINE__);
        ob_Report(text);
        return nullptr;
    }
    return set;
}

int att_Remove(ObjectManager* m, const char* name) {
    AttrSet* set = att_Find(m, name);
    if (!set) return -1;
    // The table's reference goes first; a release that fails leaves the
    // name listed.  The table holds the set only as a value it never
    // reads, so a set freed here is not touched by the removal; the key is
    // kept aside since a caller may name the set by its own name.
    std::string key = name;
    if (ob_AttrSetRelease(set, m) != 0) return -1;
    return dict_remove(m->attr_table, key.c_str(), nullptr, nullptr);
}

AttrSet* att_Find(ObjectManager* m, const char* name) {
    if (!m || !m->attr_table || !name) return nullptr;
    return static_cast<AttrSet*>(dict_find(m->attr_table, name));
}

int att_Has(ObjectManager* m, const char* name) {
    return (m && m->attr_table && name && dict_contains(m->attr_table, name)) ? 1 : 0;
}

Ll2List* att_Names(ObjectManager* m) {
    if (!m || !m->attr_table) return nullptr;
    return dict_keys(m->attr_table, 1);
}

AttrSet* att_FindEqual(ObjectManager* m, const AttrSet* set) {
    Ll2List* names = att_Names(m);
    if (!names) return nullptr;
    AttrSet* found = nullptr;
    for (Ll2Node* n = names->head; n && !found; n = n->next) {
        AttrSet* s = att_Find(m, static_cast<const char*>(n->data));
        if (s && ob_AttrSetEqual(s, set)) found = s;
    }
    ll2_destroy(names, nullptr, nullptr);
    return found;
}

int att_Clear(ObjectManager* m) {
    if (!m || !m->attr_table) return 0;
    int rc = dict_destroy(m->attr_table, release_set, nullptr);
    m->attr_table = nullptr;
    return rc;
}

int att_Dump(FILE* stream, ObjectManager* m) {
    if (!m) return 0;
    if (!stream) stream = glx_DebugStderr();
    if (!m->attr_table) {
        glx_DebugStdio(stream, "Attrib symboltbl is NULL\n");
        return 0;
    }
    uint32_t n = dict_count(m->attr_table);
    glx_DebugStdio(stream, "attrib genid table size = %d\n", int(n));
    if (n == 0) return 0;
    glx_DebugStdio(stream, "Entries...\n");
    Ll2List* names = dict_keys(m->attr_table, 0);
    for (Ll2Node* node = names ? names->head : nullptr; node; node = node->next) {
        auto* key = static_cast<const char*>(node->data);
        AttrSet* s = att_Find(m, key);
        if (s) glx_DebugStdio(stream, "\t\"%s\" ref count = %d\n", key, int(s->ref_count));
        else glx_DebugStdio(stream, "Bad news: \"%s\" is NULL\n", key);
    }
    if (names) ll2_destroy(names, nullptr, nullptr);
    return 0;
}
