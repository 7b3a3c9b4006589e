// ob_handles.cpp - selection handles, hit tests, reference points,
// interactive transforms (their types, lock constraints and matrices,
// applied from the saved matrix so that each trial replaces the last) and
// the conversion of handle drags into transform parameters.
//
// Invariants: every interactive transform is computed from the object's
// saved matrix; groups and chart objects pass each transform on to their
// members; handles come from one process-wide pool and go back to it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/pool.h"
#include "core/rlist.h"
#include "drawing/dr_hooks.h"
#include "drawing/dr_path.h"
#include "drawing/geo.h"
#include "drawing/ob_display.h"
#include "drawing/ob_internal.h"
#include "kit/glx.h"

namespace {

// One pool serves the handles of all objects. ob_HandleListNew and ob_HandleNew each create it on
// first use, so neither depends on the other having run.
ItemPool* g_handle_pool = nullptr;

// The cutoff is absolute, not relative. The drag functions use it on handle offsets as well as on
// scale factors, to avoid dividing by almost nothing.
bool near_zero(float v) { return std::fabs(v) < 0.001f; }

bool is_group(const DrawObject* o) { return o->kind == OB_KIND_GROUP || o->kind == OB_KIND_CHART; }

// Calls fn on the direct members only. Callers that need the whole tree recurse from inside fn. An
// object that is not a group or chart, or has no member list, is passed over, so callers need no
// test of their own.
template <typename Fn>
void each_member(DrawObject* o, Fn fn) {
    if (!is_group(o)) return;
    Ll2List* members = ob_MembersHead(o);
    if (!members) return;
    for (Ll2Node* n = members->head; n; n = n->next)
        if (n->data) fn(static_cast<DrawObject*>(n->data));
}

// The word starts at 0, so an object for which the lookup stores nothing counts as unlocked.
uint32_t locks_of(DrawObject* o) {
    uint32_t word = 0;
    ob_GetAttr(o, AT_LOCK_WORD, &word, 0);
    return word;
}

// Points are row vectors: m[0], m[1] is the image of the x axis, m[2], m[3] that of the y axis,
// and m[4], m[5] the offset. All matrix code here relies on this layout.
void map(const float m[6], float x, float y, float* ox, float* oy) {
    *ox = m[0] * x + m[2] * y + m[4];
    *oy = m[1] * x + m[3] * y + m[5];
}

// Moves tx, ty so that P stays where the current matrix put it.
void keep_point(float m[6], const float cur[6], float px, float py) {
    // P is taken back through cur to the object's own point q, q is mapped through the new m, and
    // the offset is shifted by the miss. With cur the identity, m a scale by 2 and P = (10, 0), q
    // is (10, 0), m sends it to (20, 0), and m[4] drops by 10. If cur has no inverse, m is left as
    // it was.
    float inv[6];
    if (util_affine_invert(inv, cur) != 0) return;
    float qx, qy, nx, ny;
    map(inv, px, py, &qx, &qy);
    map(m, qx, qy, &nx, &ny);
    m[4] += px - nx;
    m[5] += py - ny;
}

// Takes a finished matrix and then sends the notice, so that listeners see the new values. The
// saved matrix is not touched, which lets the next trial start from the same base.
void set_matrix(DrawObject* o, const float m[6]) {
    std::memcpy(o->matrix, m, sizeof o->matrix);
    ob_Notify(o, NT_TRANSFORM);
}

// Scales along the object's own axes rather than the page's: sx multiplies the whole image of the
// x axis and sy that of the y axis, so a rotated object grows along its sides without being
// skewed.
int scale_in_frame(DrawObject* o, float sx, float sy, float px, float py) {
    // Only the success of the inversion matters here. It refuses a flat matrix before anything
    // changes, since keep_point would otherwise return without holding P in place.
    float inv[6];
    if (util_affine_invert(inv, o->matrix) != 0) return -1;
    const float* S = o->saved_matrix;
    float m[6] = {S[0] * sx, S[1] * sx, S[2] * sy, S[3] * sy, o->matrix[4], o->matrix[5]};
    keep_point(m, o->matrix, px, py);
    set_matrix(o, m);
    return 0;
}

// Shears in the object's own frame. The saved matrix is split into a rotation, the length of the x
// axis and the existing shear; the new shear is added to the old one, and the rotation is put back
// at the end. With an identity base and shx = 0.5 the result is {1, 0, 0.5, 1}.
int shear_in_frame(DrawObject* o, float shx, float shy, float px, float py) {
    const float* S = o->saved_matrix;
    // l is the length of the x axis and t the determinant. Both are divisors below, so a collapsed
    // matrix is refused before the object changes.
    float l = std::hypot(S[0], S[1]);
    float t = S[0] * S[3] - S[1] * S[2];
    if (l == 0 || t == 0) return -1;
    float c = S[0] / l, s = S[1] / l;
    // u is the shear already in the matrix: the dot product of the two axes over the determinant.
    // It is 0 when the axes are perpendicular.
    float u = (S[1] * S[3] + S[0] * S[2]) / t;
    float up = u + shx, v = shy;
    // In the frame turned so that the saved x axis lies flat, (a, b) is the new x axis and (cc, d)
    // the new y axis. The added 1 in d keeps a * d - b * cc equal to t, so shearing does not
    // change the area.
    float a = l, b = v * l, cc = up * t / l, d = (v * up + 1) * t / l;
    float m[6] = {a * c - b * s, b * c + a * s, cc * c - d * s, cc * s + d * c, o->matrix[4], o->matrix[5]};
    keep_point(m, o->matrix, px, py);
    set_matrix(o, m);
    return 0;
}

// Drops rotation and shear by building a matrix from the scale factors of the saved one alone.
// With reset the scale goes too, leaving only an offset, and keep_point then chooses that offset
// so that P does not move.
int straighten(DrawObject* o, int reset, float px, float py) {
    AffineFactor f;
    util_affine_factor(&f, o->saved_matrix);
    float sx = reset ? 1 : f.sx, sy = reset ? 1 : f.sy;
    float m[6] = {sx, 0, 0, sy, o->saved_matrix[4], o->saved_matrix[5]};
    keep_point(m, o->matrix, px, py);
    set_matrix(o, m);
    return 0;
}

}  // namespace

// ---- hit tests and nearest points ---------------------------------------------------

int ob_HitTest(DrawObject* o, float x, float y, float tolerance) {
    // A class may replace the test through its hit_test slot; otherwise the cached render items
    // are tested.
    if (!o) return 0;
    if (o->ops && o->ops->hit_test) return o->ops->hit_test(o, x, y, tolerance);
    return ob_DefaultHitTest(o, x, y, tolerance);
}

// Tests the object's cached items one by one and stops at the first hit. An object without a
// second item list or without render attributes cannot be hit.
int ob_DefaultHitTest(DrawObject* o, float x, float y, float tolerance) {
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si || !si->items[1]) return 0;
    RenderAttrs* a = nullptr;
    if (ob_GetAttr(o, AT_RENDER, &a, 0) != 0 || !a) return 0;
    // Nothing is kept outside the coordinate box: a point further out than
    // the tolerance hits nothing (and is never wrapped into 16 bits).
    const double reach = double(GEO_COORD_LIMIT) + std::max(0.0, double(tolerance));
    // The comparison is written as a negated "within reach" so that a NaN coordinate, for which
    // each comparison is false, also returns 0 instead of reaching the clamp.
    if (!(std::fabs(double(x)) <= reach && std::fabs(double(y)) <= reach)) return 0;
    const int16_t ix = geo_ClampShort(x), iy = geo_ClampShort(y), d = geo_ClampShort(tolerance);
    for (Ll2Node* n = si->items[1]->head; n; n = n->next)
        if (n->data && rcache_HitTest(static_cast<RenderCache*>(n->data), a, ix, iy, d)) return 1;
    return 0;
}

// True only when the bounds lie wholly within r; touching an edge counts as inside. r must be
// ordered as minimum x, minimum y, maximum x, maximum y.
int ob_InsideRect(DrawObject* o, const float r[4]) {
    float b[4];
    if (ob_Bounds(o, b) != 0) return 0;
    return b[0] >= r[0] && b[1] >= r[1] && b[2] <= r[2] && b[3] <= r[3];
}

int ob_NearestPointOp(DrawObject* o, float x, float y) {
    ob_UpdateDisplay(o);
    if (o && o->ops && o->ops->nearest_point) return o->ops->nearest_point(o, x, y);
    return 0;
}

// ---- handles ----------------------------------------------------------------------------

Ll2List* ob_HandleListNew(int count) {
    // On failure nothing is kept, so a later call tries to create the pool again.
    if (!g_handle_pool) {
        g_handle_pool = pool_create(sizeof(ObHandle), 256);
        if (!g_handle_pool) {
            OB_REPORT("ob_handles", "Couldn't setup balloc");
            return nullptr;
        }
    }
    Ll2List* l = ll2_create();
    if (!l) return nullptr;
    // A failure part way gives back the handle that was not appended, then the list with the
    // handles already on it, so the caller gets either a full list or null.
    for (int i = 0; i < count; i++) {
        auto* h = static_cast<ObHandle*>(pool_alloc(g_handle_pool));
        if (!h || !ll2_append(l, h)) {
            pool_free(h);
            OB_REPORT("ob_handles", "Couldn't append to ll2");
            ob_HandleListFree(l);
            return nullptr;
        }
        // Zeroing gives the new handle type 0, which ob_FindHandle skips, so a handle cannot be
        // picked before it has been placed.
        std::memset(h, 0, sizeof *h);
    }
    return l;
}

// Makes a single handle of type 1, the type ob_VertexHandles gives to path points. It is on no
// list, so the caller has to return it to the pool.
ObHandle* ob_HandleNew(int index) {
    if (!g_handle_pool) g_handle_pool = pool_create(sizeof(ObHandle), 256);
    if (!g_handle_pool) return nullptr;
    auto* h = static_cast<ObHandle*>(pool_alloc(g_handle_pool));
    if (!h) return nullptr;
    std::memset(h, 0, sizeof *h);
    h->type = 1;
    h->index = index;
    return h;
}

// The callback returns each handle to the pool while the list is destroyed. Owners must clear
// their own pointer afterwards, as the callers here do with si->handles.
void ob_HandleListFree(Ll2List* list) {
    if (!list) return;
    ll2_destroy(list, [](void* d, void*) -> int { pool_free(d); return 0; }, nullptr);
}

// The box an object's eight handles stand on: its bounds.  A data chart's
// handles stand on its background, the frame the user sees around the
// chart: the frames of its texts reach past it (a tick label's frame is
// wider than its words) and would put the handles off the chart.
static int handle_box(DrawObject* o, float b[4]) {
    if (o->kind == OB_KIND_CHART) {
        auto* d = static_cast<ChartKindData*>(o->kind_data);
        const DrawingHostOps* h = dr_HostOps();
        // A missing chart or host hook gives -1, which fails the test below and falls back to the
        // ordinary bounds.
        int kind = d && d->chart && h->chart_kind ? h->chart_kind(d->chart) : -1;
        Ll2List* members = d && d->g.member_list ? d->g.member_list : nullptr;
        auto* first = members && members->head ? static_cast<DrawObject*>(members->head->data) : nullptr;
        // The first member stands for the background only if it is a path whose bounds can be had;
        // in any other case the bounds of the whole chart are used.
        if (kind > 0 && kind != 9 && first && first->kind == OB_KIND_PATH && ob_Bounds(first, b) == 0) return 0;
    }
    return ob_Bounds(o, b);
}

// Places eight handles round the box, from the corner at minimum x and y along the minimum y edge
// first. For the box 0, 0, 100, 50, type 4 is at (0, 0), type 5 at (50, 0), type 8 at (100, 50)
// and type 11 at (0, 25). ob_HandlePosition and ob_OppositeHandle rely on this order.
int ob_BoxHandles(DrawObject* o, Ll2List* list) {
    if (!list || list->count < 8) {
        OB_REPORT("ob_handles", "Not enough handles for object (set)");
        return -1;
    }
    float b[4];
    if (handle_box(o, b) != 0) return -1;
    float mx = (b[0] + b[2]) / 2, my = (b[1] + b[3]) / 2;
    const float pos[8][2] = {{b[0], b[1]}, {mx, b[1]}, {b[2], b[1]}, {b[2], my},
                             {b[2], b[3]}, {mx, b[3]}, {b[0], b[3]}, {b[0], my}};
    Ll2Node* n = list->head;
    for (int i = 0; i < 8; i++, n = n->next) {
        auto* h = static_cast<ObHandle*>(n->data);
        h->x = pos[i][0];
        h->y = pos[i][1];
        h->type = 4 + i;
        h->index = i;
    }
    return 0;
}

// Fills existing handles from the path's points and stops when either runs out, so the caller must
// size the list to the number of elements that are not closepaths.
int ob_VertexHandles(Ll2List* list, const PathRecord* path) {
    if (!list || !path) return -1;
    Ll2Node* n = list->head;
    for (uint32_t i = 0; i < path->length && n; i++) {
        const PathElement& e = path->elements[i];
        if (e.type == PATH_CLOSEPATH) continue;
        auto* h = static_cast<ObHandle*>(n->data);
        h->x = e.x;
        h->y = e.y;
        h->type = 1;
        // The index is that of the path element, not of the handle in the list. For moveto,
        // lineto, closepath, moveto the handles carry 0, 1 and 3.
        h->index = int32_t(i);
        n = n->next;
    }
    return 0;
}

// Returns the object's cached list, refilled with present positions. Flag 0x1000 selects one
// handle per path point; otherwise the object gets the eight box handles. The list belongs to the
// ShapeInfo, so callers must not free it.
Ll2List* ob_DefaultHandleList(DrawObject* o) {
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si) return nullptr;
    if (o->flags & 0x1000) {
        PathRecord* p = ob_DevicePath(o);
        int count = 0;
        for (uint32_t i = 0; p && i < p->length; i++)
            if (p->elements[i].type != PATH_CLOSEPATH) count++;
        // A path with no points has no handles. The old list is dropped here so that no stale
        // positions remain to be hit.
        if (count == 0) {
            ob_HandleListFree(si->handles);
            si->handles = nullptr;
            return nullptr;
        }
        if (si->handles && si->handles->count != count) {
            ob_HandleListFree(si->handles);
            si->handles = nullptr;
        }
        if (!si->handles) si->handles = ob_HandleListNew(count);
        if (!si->handles) return nullptr;
        ob_VertexHandles(si->handles, p);
        si->flags |= SI_VERTEX_HANDLES;
        return si->handles;
    }
    // The count alone does not tell the two sorts apart, as a path may have exactly eight points;
    // the flag does. A two-point list made by ob_path_HandleList also carries the flag and is
    // replaced here.
    if (si->handles && ((si->flags & SI_VERTEX_HANDLES) || si->handles->count != 8)) {
        ob_HandleListFree(si->handles);
        si->handles = nullptr;
    }
    if (!si->handles) si->handles = ob_HandleListNew(8);
    if (!si->handles) return nullptr;
    ob_BoxHandles(o, si->handles);
    si->flags &= ~SI_VERTEX_HANDLES;
    return si->handles;
}

// A line is exactly a moveto and a lineto; a closepath after them makes the length 3 and so rules
// it out.
int ob_path_IsLine(DrawObject* o) {
    PathRecord* p = ob_DevicePath(o);
    return p && p->length == 2 && p->elements[0].type == PATH_MOVETO && p->elements[1].type == PATH_LINETO;
}

// A plain line gets two handles at its ends instead of eight round its box. Anything else, and a
// line with flag 0x1000, takes the default list.
Ll2List* ob_path_HandleList(DrawObject* o) {
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si) return nullptr;
    if (!ob_path_IsLine(o) || (o->flags & 0x1000)) return ob_DefaultHandleList(o);
    PathRecord* p = ob_DevicePath(o);
    if (si->handles && si->handles->count != 2) {
        ob_HandleListFree(si->handles);
        si->handles = nullptr;
    }
    if (!si->handles) si->handles = ob_HandleListNew(2);
    if (!si->handles) return nullptr;
    float x1 = p->elements[0].x, y1 = p->elements[0].y, x2 = p->elements[1].x, y2 = p->elements[1].y;
    // Each end gets the type of the box corner it stands on, so corner drags work on lines too.
    // From (0, 0) to (10, 5) the first end is 4 and the other 8; from (10, 0) to (0, 5) they are 6
    // and 10.
    int t = x1 > x2 ? (y2 > y1 ? 6 : 8) : (y2 >= y1 ? 4 : 10);
    auto* a = static_cast<ObHandle*>(si->handles->head->data);
    auto* b = static_cast<ObHandle*>(si->handles->head->next->data);
    *a = ObHandle{x1, y1, t, 0};
    *b = ObHandle{x2, y2, ob_OppositeHandle(t), 1};
    si->flags |= SI_VERTEX_HANDLES;
    return si->handles;
}

Ll2List* ob_HandleList(DrawObject* o) {
    if (!o) return nullptr;
    if (o->ops && o->ops->handle_list) return static_cast<Ll2List*>(o->ops->handle_list(o));
    return ob_DefaultHandleList(o);
}

// Rebuilds the handles through ob_HandleList. The default list functions already store their
// result in si->handles; only a class that returns a different list needs the old one freed and
// the new one stored here.
int ob_RefreshHandles(DrawObject* o) {
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si) return -1;
    Ll2List* l = ob_HandleList(o);
    if (l != si->handles) {
        ob_HandleListFree(si->handles);
        si->handles = l;
    }
    return l ? 0 : -1;
}

// Box handles run round the box in steps of one, so the opposite one is four further on, modulo 8:
// 4 gives 8, and 9 gives 4 + 9 % 8 = 5. Types 2 and 3 are a pair, and 1 and 12 are their own
// opposites. Another type is reported and returned unchanged.
int ob_OppositeHandle(int type) {
    if (type >= 4 && type <= 11) return 4 + (type - 4 + 4) % 8;
    if (type == 2) return 3;
    if (type == 3) return 2;
    if (type != 1 && type != 12) ob_Report("bad ref handle for opposite");
    return type;
}

int ob_HandlePosition(DrawObject* o, int type, float* x, float* y) {
    // Box positions are worked out from the present bounds, so they need no handle list and cannot
    // be stale. Type 12 is the centre, for which ob_BoxHandles makes no handle.
    if (type >= 4 && type <= 12) {
        float b[4];
        if (handle_box(o, b) != 0) return -1;
        float mx = (b[0] + b[2]) / 2, my = (b[1] + b[3]) / 2;
        const float pos[9][2] = {{b[0], b[1]}, {mx, b[1]}, {b[2], b[1]}, {b[2], my}, {b[2], b[3]},
                                 {mx, b[3]},   {b[0], b[3]}, {b[0], my}, {mx, my}};
        *x = pos[type - 4][0];
        *y = pos[type - 4][1];
        return 0;
    }
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si || !si->handles) return -1;
    // Other types are looked up in the cached list. The first match wins, so with several type 1
    // handles the first path point is returned.
    for (Ll2Node* n = si->handles->head; n; n = n->next) {
        auto* h = static_cast<ObHandle*>(n->data);
        if (h->type == type) {
            *x = h->x;
            *y = h->y;
            return 0;
        }
    }
    return -1;
}

// Searches the cached list without rebuilding it, so the handles must have been refreshed
// beforehand. The first match in list order wins when handles overlap.
ObHandle* ob_FindHandle(DrawObject* o, float x, float y, float scale_x, float scale_y) {
    ShapeInfo* si = ob_ShapeInfo(o);
    if (!si || !si->handles) return nullptr;
    // The scales turn 4.5 units each way into the units of x and y. At scale 2 a handle is hit up
    // to 9 units from its centre on that axis.
    float hw = 4.5f * scale_x, hh = 4.5f * scale_y;
    for (Ll2Node* n = si->handles->head; n; n = n->next) {
        auto* h = static_cast<ObHandle*>(n->data);
        if (h->type != 0 && std::fabs(x - h->x) <= hw && std::fabs(y - h->y) <= hh) return h;
    }
    return nullptr;
}

// Both tables are static, so the result stays valid and must not be freed.
const uint8_t* ob_HandleBits(int padlock) {
    static const uint8_t square[18] = {0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF,
                                       0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80};
    static const uint8_t lock[18] = {0xFF, 0x80, 0xF7, 0x80, 0xF7, 0x80, 0xF7, 0x80, 0xFF,
                                     0x80, 0x80, 0x80, 0x80, 0x80, 0x41, 0x00, 0x3E, 0x00};
    return padlock ? lock : square;
}

// ---- reference points -------------------------------------------------------------------

static int ref_point(DrawObject* o, const RefSpec* spec, const float m[6], float* x, float* y) {
    *x = *y = 0;
    switch (spec->type) {
    case 1: {
        // The class gives the point in the object's own coordinates and m places it. Without a
        // ref_point slot the object's origin is mapped instead.
        float px = 0, py = 0;
        if (o->ops && o->ops->ref_point) o->ops->ref_point(o, spec->a, &px, &py);
        map(m, px, py, x, y);
        return 0;
    }
    case 2:
        // The integer fields a and b carry the bits of two floats here, so they are copied as
        // bytes; an assignment would convert the number instead. The point is used as given,
        // without m.
        std::memcpy(x, &spec->a, sizeof(float));
        std::memcpy(y, &spec->b, sizeof(float));
        return 0;
    case 3:
        // This takes the handle's place from the present state, so m plays no part and
        // ob_RefPointSaved and ob_RefPointCurrent give the same answer for it.
        ob_HandlePosition(o, spec->a, x, y);
        return 0;
    case 4: {
        float b[4];
        // The centre is taken in model space and then mapped, so it follows whichever matrix the
        // caller chose. If there are no bounds the point stays (0, 0).
        if (ob_ModelBounds(o, b) == 0) map(m, (b[0] + b[2]) / 2, (b[1] + b[3]) / 2, x, y);
        return 0;
    }
    default:
        ob_Report("wierd ref point type");
        return 0;
    }
}

// Gives the point as it was at the start of the interaction, so it does not wander while trial
// transforms change the current matrix.
int ob_RefPointSaved(DrawObject* o, const RefSpec* s, float* x, float* y) {
    return ref_point(o, s, o->saved_matrix, x, y);
}
int ob_RefPointCurrent(DrawObject* o, const RefSpec* s, float* x, float* y) {
    return ref_point(o, s, o->matrix, x, y);
}

// ---- transforms ---------------------------------------------------------------------------

void ob_MatrixAfter(float out[6], const float M[6], const float S[6]) {
    float r[6] = {S[0] * M[0] + S[1] * M[2],        S[0] * M[1] + S[1] * M[3],
                  S[2] * M[0] + S[3] * M[2],        S[2] * M[1] + S[3] * M[3],
                  S[4] * M[0] + S[5] * M[2] + M[4], S[4] * M[1] + S[5] * M[3] + M[5]};
    std::memcpy(out, r, sizeof r);
}

// Decides by the object's own locks alone; members are asked separately when a transform reaches
// them. Bit 0x400 blocks movement in x and 0x800 in y, so types 20 and 21 are refused only when
// both are set. Unknown types are refused.
int ob_TransformAllowed(DrawObject* o, int type) {
    uint32_t k = locks_of(o);
    switch (type) {
    case 0: case 2: case 3: case 5: case 22: return 1;
    case 6: case 7: case 8: case 9: return !(k & LK_SCALE);
    case 10: case 11: return !(k & LK_ROTATION);
    case 12: case 13: case 14: return !(k & LK_SHEAR);
    case 18: return !(k & 0x400);
    case 19: return !(k & 0x800);
    case 20: case 21: return (k & 0xc00) != 0xc00;
    default: return 0;
    }
}

// Both values take the smaller magnitude but keep their own signs, so a mirrored axis stays
// mirrored: 2 and -3 become 2 and -2.
static void equal_magnitudes(float* a, float* b) {
    float m = std::fmin(std::fabs(*a), std::fabs(*b));
    *a = std::copysign(m, *a);
    *b = std::copysign(m, *b);
}

// Trims parameters to what the locks still allow, where ob_TransformAllowed refuses outright.
// Callers should pass a copy, since p is changed in place.
int ob_ConstrainParams(DrawObject* o, TransformParams* p, int type) {
    uint32_t k = locks_of(o);
    // Type 11 turns and scales in one step and is checked only against the rotation lock, so under
    // a scale lock it is reduced to the turn.
    if (type == 11 && (k & LK_SCALE)) {
        p->sx = p->sy = 1;
    } else if (k & LK_ASPECT) {
        // With the aspect lock a change on one axis alone would alter the proportions, so it is
        // cancelled; a change on both axes is made equal in size.
        if (type == 6 || type == 7) p->sx = p->sy = 1;
        else if (type == 8) equal_magnitudes(&p->sx, &p->sy);
        else if (type == 12 || type == 13) p->shx = p->shy = 0;
        else if (type == 14) equal_magnitudes(&p->shx, &p->shy);
    }
    if (k & 0x400) p->dx = 0;
    if (k & 0x800) p->dy = 0;
    return 0;
}

// Builds the page-space matrix for a transform type. The offsets of the scaling, turning and
// shearing types are chosen so that (px, py) maps to itself: m[4] = (1 - a) * px - c * py and m[5]
// = (1 - d) * py - b * px. With sx = 2 and px = 10, m[4] is -10, and x = 10 stays at 10.
int ob_TransformMatrix(int type, const TransformParams* p, float px, float py, float m[6]) {
    float a, b, c, d;
    switch (type) {
    case 2:
        a = p->cos, b = p->sin;
        c = p->cos * p->slant - p->yfactor * p->sin;
        d = p->sin * p->slant + p->cos * p->yfactor;
        m[4] = (1 - p->cos) * px + (p->yfactor * p->sin - p->cos * p->slant) * py;
        m[5] = (1 - d) * py - p->sin * px;
        break;
    case 3: case 5:
        a = 1, b = 0, c = 0, d = 1, m[4] = 0, m[5] = 0;
        break;
    case 6: case 7: case 8: case 9:
        a = p->sx, b = 0, c = 0, d = p->sy;
        m[4] = (1 - p->sx) * px;
        m[5] = (1 - p->sy) * py;
        break;
    case 10:
        a = p->cos, b = p->sin, c = -p->sin, d = p->cos;
        m[4] = (1 - p->cos) * px + p->sin * py;
        m[5] = (1 - p->cos) * py - p->sin * px;
        break;
    case 11:
        // The scale is uniform: only sx is read, for both axes.
        a = p->sx * p->cos, b = p->sx * p->sin, c = -p->sx * p->sin, d = p->sx * p->cos;
        m[4] = (1 - a) * px + p->sx * p->sin * py;
        m[5] = (1 - a) * py - p->sx * p->sin * px;
        break;
    case 12: case 13: case 14:
        a = 1, b = p->shy, c = p->shx, d = p->shx * p->shy + 1;
        m[4] = -p->shx * py;
        m[5] = -(p->shx * p->shy * py + p->shy * px);
        break;
    case 18: case 19: case 20: case 21:
        a = 1, b = 0, c = 0, d = 1, m[4] = p->dx, m[5] = p->dy;
        break;
    case 22:
        // Combines scale, then rotation, then shear about the point, and adds the offset dx, dy
        // last.
        a = p->shx * p->sx * p->sin + p->sx * p->cos;
        b = p->sx * p->sin * (p->shx * p->shy + 1) + p->sx * p->cos * p->shy;
        c = p->shx * p->sy * p->cos - p->sy * p->sin;
        d = (p->shx * p->shy + 1) * p->sy * p->cos - p->shy * p->sy * p->sin;
        m[4] = (1 - a) * px - c * py + p->dx;
        m[5] = (1 - d) * py - b * px + p->dy;
        break;
    default:
        ob_Report("unknown transform type...(set TMp)");
        return -1;
    }
    m[0] = a, m[1] = b, m[2] = c, m[3] = d;
    return 0;
}

// Starts from the saved matrix, so repeated calls during a drag do not build up: turning by 10 and
// then by 20 degrees leaves the object turned by 20.
void ob_SetTransform(DrawObject* o, const float M[6]) {
    float m[6];
    ob_MatrixAfter(m, M, o->saved_matrix);
    set_matrix(o, m);
}

void ob_SaveMatrix(DrawObject* o, int recursive) {
    std::memcpy(o->saved_matrix, o->matrix, sizeof o->matrix);
    if (recursive) each_member(o, [](DrawObject* m) { ob_SaveMatrix(m, 1); });
}

// Takes the current matrix as the new base and then applies M. M is in page space, so members get
// the same M. A locked member gives -1, but the object itself and the other members are still
// transformed.
int ob_BeginTransform(DrawObject* o, int type, const float M[6]) {
    if (!ob_TransformAllowed(o, type)) return -1;
    std::memcpy(o->saved_matrix, o->matrix, sizeof o->matrix);
    ob_SetTransform(o, M);
    int rc = 0;
    each_member(o, [&](DrawObject* m) {
        if (ob_BeginTransform(m, type, M) != 0) rc = -1;
    });
    return rc;
}

// Swaps the object's matrix with m, while each member swaps with its own saved matrix. A second
// call with the same m undoes the first, which suits undo and redo.
void ob_ExchangeMatrix(DrawObject* o, float m[6]) {
    each_member(o, [](DrawObject* mem) { ob_SwapSavedMatrix(mem); });
    float t[6];
    std::memcpy(t, o->matrix, sizeof t);
    std::memcpy(o->matrix, m, sizeof t);
    std::memcpy(m, t, sizeof t);
    ob_Notify(o, NT_TRANSFORM);
}

void ob_SwapSavedMatrix(DrawObject* o) { ob_ExchangeMatrix(o, o->saved_matrix); }

void ob_SavedMatrix(DrawObject* o, float out[6]) { std::memcpy(out, o->saved_matrix, 6 * sizeof(float)); }

// Shifts the cached device path and its bounds instead of building them again. With no cached path
// there is nothing to correct, which counts as success.
int ob_DefaultTranslatePath(DrawObject* o, float dx, float dy) {
    DevicePathCache* c = o->path_cache;
    if (!c || !c->path) return 0;
    if (path_Translate(c->path, dx, dy) != 0) return -1;
    c->bounds[0] += dx;
    c->bounds[2] += dx;
    c->bounds[1] += dy;
    c->bounds[3] += dy;
    return 0;
}

// The offset is measured from the saved matrix, not from the current place. An object locked in
// both directions is skipped and counts as success.
int ob_MoveBy(DrawObject* o, float dx, float dy, int recursive) {
    if (!o) return -1;
    if ((locks_of(o) & 0xc00) == 0xc00) return 0;
    // In recursive mode only the members move; the group's own matrix is left alone.
    if (recursive && is_group(o)) {
        int rc = 0;
        each_member(o, [&](DrawObject* m) {
            if (ob_MoveBy(m, dx, dy, 1) != 0) rc = -1;
        });
        return rc;
    }
    // hx, hy is the step still to go from the present place. With saved x 100, a current x of 130
    // from an earlier trial and dx = 50, the step is 20 and the object ends at 150.
    float hx = o->saved_matrix[4] + dx - o->matrix[4], hy = o->saved_matrix[5] + dy - o->matrix[5];
    o->matrix[4] += hx;
    o->matrix[5] += hy;
    int rc = o->ops && o->ops->translate_path ? o->ops->translate_path(o, hx, hy)
                                              : ob_DefaultTranslatePath(o, hx, hy);
    if (rc != 0) return -1;
    ob_MarkDisplayDirty(o, SI_REBUILD_LINE | SI_REBUILD_ITEMS | SI_REBUILD_HANDLES);
    float step[2] = {hx, hy};
    // The notice carries the step actually taken, not dx and dy, because listeners have already
    // followed the earlier trials.
    ob_Notify(o, NT_TRANSLATE, step);
    return 0;
}

// Applies one transform to an object and its members. With direct set, each type goes through a
// page-space matrix; otherwise scales and shears act along the object's own axes. A locked object
// is refused before its members are reached.
int ob_ApplyTransform(DrawObject* o, int type, const TransformParams* params, int direct, float px,
                      float py) {
    if (!o || !ob_TransformAllowed(o, type)) return -1;
    // The locks trim a local copy. Members are later given the untrimmed params, so each is
    // limited by its own locks and not by those of its group.
    TransformParams p = *params;
    ob_ConstrainParams(o, &p, type);
    int rc = 0;
    bool done = false;
    if (!direct) {
        if (type >= 6 && type <= 8) {
            rc = scale_in_frame(o, p.sx, p.sy, px, py);
            done = true;
        } else if (type >= 12 && type <= 14) {
            rc = shear_in_frame(o, p.shx, p.shy, px, py);
            done = true;
        } else if (type == 22) {
            // Each step below reads saved_matrix as its base, so the base is moved forward after
            // each one; otherwise the shear would discard the scale. The true base is kept here
            // and put back at the end, so that the next trial starts from it again.
            float remembered[6];
            std::memcpy(remembered, o->saved_matrix, sizeof remembered);
            rc = scale_in_frame(o, p.sx, p.sy, px, py);
            ob_SaveMatrix(o, 0);
            if (rc == 0) rc = shear_in_frame(o, p.shx, p.shy, px, py);
            ob_SaveMatrix(o, 0);
            if (rc == 0) {
                float R[6];
                TransformParams rot = p;
                ob_TransformMatrix(10, &rot, px, py, R);
                ob_SetTransform(o, R);
            }
            // Makes the turned position the base, so that ob_MoveBy adds exactly dx and dy to it.
            ob_SaveMatrix(o, 0);
            if (rc == 0) rc = ob_MoveBy(o, p.dx, p.dy, 0);
            std::memcpy(o->saved_matrix, remembered, sizeof remembered);
            done = true;
        }
    }
    if (!done) {
        if (type >= 18 && type <= 21) rc = ob_MoveBy(o, p.dx, p.dy, 0);
        else if (type == 3 || type == 5) rc = straighten(o, type == 5, px, py);
        else if (type == 0) rc = 0;   // no transform: the object stays as it is
        else {
            float M[6];
            if (ob_TransformMatrix(type, &p, px, py, M) != 0) return -1;
            ob_SetTransform(o, M);
        }
    }
    // Members use the same fixed point, which keeps them in place relative to one another. One
    // failure makes the result -1 but does not stop the rest.
    each_member(o, [&](DrawObject* m) {
        if (ob_ApplyTransform(m, type, params, direct, px, py) != 0) rc = -1;
    });
    return rc;
}

// Works out the type 22 parameters that undo the rotation and shear of the current matrix and even
// out its axis lengths. They are applied to the saved matrix, so the two should agree when this is
// called.
int ob_MakeUpright(DrawObject* o, float px, float py) {
    float a = o->matrix[0], b = o->matrix[1], c = o->matrix[2], d = o->matrix[3];
    float sx = std::sqrt(a * a + b * b), sy = std::sqrt(c * c + d * d);
    if (sx == 0 || sy == 0) return -1;
    // k is the sine of the angle between the axes, and t below is the signed height of the object
    // across its x axis. Parallel axes give k = 0 and cannot be made upright.
    float k = (a * d - b * c) / (sx * sy);
    if (k == 0) return -1;
    float t = k * sy;
    TransformParams p{};
    // This is minus the shear u that shear_in_frame finds in the matrix, so their sum is 0.
    // Scaling along the object's axes does not change u, which is why the scale may come first.
    p.shx = -((a * c + b * d) / (sx * sy)) / k;
    p.shy = 0;
    p.cos = a / sx;
    p.sin = -b / sx;
    // The shorter side is stretched to the longer one. For the matrix {2, 0, 0, 1}, sx is 2 and t
    // is 1, so p.sy becomes 2 and both sides end at 2.
    if (std::fabs(sx) <= std::fabs(t)) {
        p.sx = t / sx;
        p.sy = 1;
    } else {
        p.sx = 1;
        p.sy = sx / t;
    }
    if (sx < 0) p.sx = -p.sx;
    if (t < 0) p.sy = -p.sy;
    if (k < 0) p.sy = -p.sy;
    return ob_ApplyTransform(o, 22, &p, 0, px, py);
}

// ---- handle drags -----------------------------------------------------------------------

int ob_HandleScale(TransformParams* p, const float u[2], const float w[2], int f1, int f2) {
    // A handle level with the fixed point on an axis says nothing about that axis, so its factor
    // stays 1.
    float sx = near_zero(u[0]) ? 1 : w[0] / u[0];
    float sy = near_zero(u[1]) ? 1 : w[1] / u[1];
    // A factor near 0 would flatten the object into a matrix with no inverse. The drag is refused
    // and p keeps its last values.
    if (near_zero(sx) || near_zero(sy)) return 0;
    if (f1 && f2) equal_magnitudes(&sx, &sy);
    else if (f1) sx = 1;
    else if (f2) sy = 1;
    p->sx = sx;
    p->sy = sy;
    return 1;
}

// The sideways move is divided by the distance on the other axis. With u = (0, 10) and w = (5,
// 10), shx is 0.5, and shy is 0 because u[0] is 0. f1 suppresses shx and f2 suppresses shy.
int ob_HandleShear(TransformParams* p, const float u[2], const float w[2], int f1, int f2) {
    p->shx = f1 || near_zero(u[1]) ? 0 : (w[0] - u[0]) / u[1];
    p->shy = f2 || near_zero(u[0]) ? 0 : (w[1] - u[1]) / u[0];
    return 1;
}

// lu and lw must be the lengths of u and w. The dot and cross products over them give the cosine
// and sine of the turn directly, without an angle. With u = (10, 0) and w = (0, 20) the result is
// cosine 0, sine 1 and scale 2.
int ob_HandleRotateScale(TransformParams* p, const float u[2], const float w[2], float lu, float lw) {
    if (near_zero(lu) || near_zero(lw)) return 0;
    p->cos = (u[0] * w[0] + u[1] * w[1]) / (lu * lw);
    p->sin = (u[0] * w[1] - u[1] * w[0]) / (lu * lw);
    p->sx = p->sy = lw / lu;
    return 1;
}

// With both flags the smaller move, sign included, is used on both axes: (8, -3) becomes (-3, -3).
// The flags work the other way round from ob_HandleScale: f1 alone keeps dx, and f2 alone keeps
// dy.
int ob_HandleTranslate(TransformParams* p, const float u[2], const float w[2], int f1, int f2) {
    float dx = w[0] - u[0], dy = w[1] - u[1];
    if (f1 && f2) {
        float m = std::fabs(dx) < std::fabs(dy) ? dx : dy;
        dx = dy = m;
    } else if (f1) {
        dy = 0;
    } else if (f2) {
        dx = 0;
    }
    p->dx = dx;
    p->dy = dy;
    return 1;
}
