// Drawing objects: every kind created, copied with and without sharing,
// attribute sets shared with copy-on-write, notification (groups forward
// in order), object managers and their merges, lent data outliving its
// lender.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_hooks.h"
#include "drawing/ob_object.h"
#include "kit/glx.h"
#include "core/rlist.h"
#include "text/txt_record.h"
#include "dr_test.h"
#include "geo_test.h"

namespace {

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override { dr_TestInit(); }
};

PathRecord* line(float x0, float y0, float x1, float y1) {
    PathRecord* p = path_New(2);
    path_AddElement(p, PATH_MOVETO, double(x0), double(y0));
    path_AddElement(p, PATH_LINETO, double(x1), double(y1));
    return p;
}

PathRecord* rect_path(float x0, float y0, float x1, float y1) {
    float r[4] = {x0, y0, x1, y1};
    return path_NewRect(r);
}

// Records every notification an observer sees.
struct Log {
    std::vector<std::pair<DrawObject*, uint32_t>> seen;
};

void record(DrawObject* o, void* data, uint32_t flags, const void*) {
    static_cast<Log*>(data)->seen.push_back({o, flags});
}

TEST_F(ObjectTest, RegistryKindsAndNames) {
    const int32_t kinds[] = {1, 2, 3, 4, 6, 100, 200, 400};
    for (int32_t k : kinds) EXPECT_EQ(ob_IsClassRegistered(k), 1) << k;
    EXPECT_EQ(ob_ClassOps(5), nullptr);
    struct Case {
        int32_t kind;
        const char* name;
    };
    const Case names[] = {{1, "path"}, {2, "object"}, {3, "circle"}, {4, "image"},
                          {6, "document"}, {100, "group"}, {200, "object"}, {400, "chart"}};
    for (const Case& c : names) {
        DrawObject o{};
        o.kind = c.kind;
        EXPECT_STREQ(ob_KindName(&o), c.name);
    }
    // Registration checks the table: a table without its required slots
    // is refused; a second table for a kind replaces the first, so that
    // objects made afterwards get it; the same table again is accepted.
    const ClassOps* path_ops = ob_ClassOps(1);
    ClassOps empty{};
    EXPECT_EQ(ob_RegisterClass(5, &empty), KV_ERR_REFUSED);
    EXPECT_EQ(ob_RegisterClass(5, nullptr), KV_ERR_REFUSED);
    EXPECT_EQ(ob_ClassOps(5), nullptr);
    ClassOps other = *path_ops;
    EXPECT_EQ(ob_RegisterClass(1, &other), 0);
    EXPECT_EQ(ob_ClassOps(1), &other);
    EXPECT_EQ(ob_ClassOps(5), nullptr);
    DrawObject* made = ob_New(1, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ops, &other);
    ob_Destroy(made);
    EXPECT_EQ(ob_RegisterClass(1, path_ops), 0);
    EXPECT_EQ(ob_ClassOps(1), path_ops);
    EXPECT_EQ(ob_RegisterClass(1, path_ops), 0);
    for (int32_t k : kinds) {
        ClassOps missing = *ob_ClassOps(k);
        missing.model_bounds = nullptr;
        EXPECT_EQ(ob_RegisterClass(7, &missing), KV_ERR_REFUSED) << k;
    }
    // Start-up may run again over its own registrations.
    EXPECT_EQ(ob_SystemInit(), 0);
}

// Start-up registers the kinds in order and stops at the first failure:
// when the image kind (the first) cannot register, no kind is registered.
TEST_F(ObjectTest, StartUpStopsAtTheFirstFailure) {
    ob_ClearRegistry();
    glx_MemFailAfter(1);
    EXPECT_EQ(ob_SystemInit(), -1);
    glx_MemFailAfter(0);
    for (int32_t k : {1, 2, 3, 4, 6, 100, 200, 400}) EXPECT_EQ(ob_IsClassRegistered(k), 0) << k;
    ASSERT_EQ(ob_SystemInit(), 0);
    for (int32_t k : {1, 2, 3, 4, 6, 100, 200, 400}) EXPECT_EQ(ob_IsClassRegistered(k), 1) << k;
}

TEST_F(ObjectTest, GeometricKindsBuildTheirPaths) {
    // A rounded rectangle 20 wide and 100 high with radius 30 uses 10.
    DrawObject* rr = ob_rf_New(0, 0, 20, 100, 30, nullptr, nullptr);
    ASSERT_NE(rr, nullptr);
    PathRecord* p = ob_ModelPath(rr);
    ASSERT_NE(p, nullptr);
    float b[4];
    path_BBox(p, b);
    EXPECT_NEAR(b[2], 20, 1e-4);
    EXPECT_NEAR(b[3], 100, 1e-4);
    EXPECT_EQ(p->elements[p->length - 1].type, PATH_CLOSEPATH);
    // The first arc ends at (20, 100 - 10) + quarter: its end is (10, 100).
    EXPECT_NEAR(p->elements[2].x, 10, 1e-4);
    EXPECT_NEAR(p->elements[2].y, 100, 1e-4);
    // A copy keeps working after its source is gone.
    DrawObject* rc = ob_CopyDeep(rr, nullptr, nullptr);
    ob_Destroy(rr);
    ASSERT_NE(ob_ModelPath(rc), nullptr);
    ob_Destroy(rc);

    DrawObject* c = ob_circ_New(5, 5, 2, 0, 1, 2, 0, nullptr, nullptr);
    PathRecord* cp = ob_ModelPath(c);
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->elements[cp->length - 1].type, PATH_CLOSEPATH);   // full circle closes
    EXPECT_EQ(ob_NearestPoint(c, 5, 5), -1);
    float x, y;
    ob_RefPoint(c, -1, &x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(ob_SetClosed(c, 1), 1);   // already closed
    // Opened, the full circle's path ends without a closepath; closed
    // again, with one.
    EXPECT_EQ(ob_SetClosed(c, 0), 0);
    cp = ob_ModelPath(c);
    ASSERT_NE(cp, nullptr);
    EXPECT_NE(cp->elements[cp->length - 1].type, PATH_CLOSEPATH);
    EXPECT_EQ(ob_SetClosed(c, 1), 0);
    cp = ob_ModelPath(c);
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->elements[cp->length - 1].type, PATH_CLOSEPATH);
    float box[4];
    ob_Bounds(c, box);
    EXPECT_NEAR(box[0], 3, 1e-3);
    EXPECT_NEAR(box[2], 7, 1e-3);
    // set_path turns a circle into a path object.
    ASSERT_EQ(ob_SetPath(c, line(0, 0, 1, 1)), 0);
    EXPECT_EQ(c->kind, OB_KIND_PATH);
    EXPECT_EQ(c->ops, ob_ClassOps(OB_KIND_PATH));
    EXPECT_EQ(ob_ConvertToPath(c, nullptr), 0);   // already a path: nothing
    ob_Destroy(c);

    DrawObject* po = ob_path_New(line(0, 0, 4, 0), nullptr, nullptr);
    EXPECT_EQ(ob_SetClosed(po, 1), 0);
    EXPECT_EQ(ob_SetClosed(po, 1), 1);
    EXPECT_EQ(static_cast<PathKindData*>(po->kind_data)->path->length, 3u);
    float zero[4];
    ob_Bounds(po, zero);
    EXPECT_EQ(zero[2], 4);
    float ex, ey;
    EXPECT_EQ(ob_path_EndPoint(static_cast<PathKindData*>(po->kind_data)->path, 3, &ex, &ey), 0);
    EXPECT_EQ(ex, 0);
    ob_Destroy(po);

    PathRecord* single = path_New(1);
    path_AddElement(single, PATH_MOVETO, 1.0, 1.0);
    DrawObject* lone = ob_path_New(single, nullptr, nullptr);
    EXPECT_EQ(ob_SetSmooth(lone, 1), 0);
    EXPECT_EQ(single->elements[0].type, PATH_MOVETO);
    ob_Destroy(lone);

    DrawObject* empty = ob_path_New(nullptr, nullptr, nullptr);
    float eb[4] = {1, 1, 1, 1};
    EXPECT_EQ(ob_Bounds(empty, eb), 0);
    EXPECT_EQ(eb[0] + eb[1] + eb[2] + eb[3], 0);
    ob_Destroy(empty);
}

// A list of any length is applied whole: items past the 63rd are not
// dropped (the call used to answer 0 without them).
TEST_F(ObjectTest, LongAttributeListsAreAppliedWhole) {
#define KV_TEN AT_ARROW_FLAGS, 1, AT_ARROW_FLAGS, 2, AT_ARROW_FLAGS, 1, AT_ARROW_FLAGS, 2, AT_ARROW_FLAGS, 1, \
               AT_ARROW_FLAGS, 2, AT_ARROW_FLAGS, 1, AT_ARROW_FLAGS, 2, AT_ARROW_FLAGS, 1, AT_ARROW_FLAGS, 2
    DrawObject* o = ob_path_New(line(0, 0, 1, 1), nullptr, nullptr);
    ASSERT_EQ(ob_SetAttrs(o, KV_TEN, KV_TEN, KV_TEN, KV_TEN, KV_TEN, KV_TEN, KV_TEN, AT_LINE_WIDTH, 7.5, AT_END), 0);
    float width = 0;
    ASSERT_EQ(ob_GetAttr(o, AT_LINE_WIDTH, &width, AT_END), 0);
    EXPECT_EQ(width, 7.5f);
    ASSERT_EQ(ob_SetAttrsDeep(o, KV_TEN, KV_TEN, KV_TEN, KV_TEN, KV_TEN, KV_TEN, KV_TEN, AT_LINE_WIDTH, 3.0, AT_END), 0);
    ASSERT_EQ(ob_GetAttr(o, AT_LINE_WIDTH, &width, AT_END), 0);
    EXPECT_EQ(width, 3.0f);
#undef KV_TEN
    ob_Destroy(o);
}

TEST_F(ObjectTest, AttributeSetsSharedWithCopyOnWrite) {
    AttrSet* shared = ob_AttrSetNewNamed(nullptr, "shared look", nullptr);
    DrawObject* objs[3];
    for (auto& o : objs) o = ob_path_New(line(0, 0, 1, 1), shared, nullptr);
    EXPECT_EQ(ob_AttrSetRefCount(shared), 4u);

    Log log;
    ob_AddObserver(objs[0], &log, record);
    // Setting the current value: nothing changes, nothing announced.
    ASSERT_EQ(ob_SetAttrs(objs[0], AT_LINE_WIDTH, 1.0, AT_END), 0);
    EXPECT_EQ(objs[0]->attrs, shared);
    EXPECT_TRUE(log.seen.empty());

    ColorValue red{};
    clr_SetRGB(&red, 255, 0, 0);
    ASSERT_EQ(ob_SetAttrs(objs[0], AT_FILL_COLOR, &red, AT_END), 0);
    EXPECT_NE(objs[0]->attrs, shared);
    EXPECT_STREQ(objs[0]->attrs->name, "shared look");
    EXPECT_EQ(ob_AttrSetRefCount(shared), 3u);
    EXPECT_EQ(ob_AttrSetRefCount(objs[0]->attrs), 1u);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].second, uint32_t(NT_ATTRIB));
    int32_t kind = -9;
    ASSERT_EQ(ob_GetAttr(objs[1], AT_FILL_KIND, &kind, AT_END), 0);
    EXPECT_EQ(kind, PAINT_HOLLOW);   // the others keep the old set

    // Locks: linedash blocks 16-18; miterlimit blocks 20 and not 15.
    AttrSet* s = ob_AttrSetNew(nullptr);
    ob_AttrSetApply(s, AT_LOCK_ON, int(LK_LINEDASH | LK_MITERLIMIT), AT_END);
    EXPECT_EQ(ob_AttrSetApply(s, AT_DASH_OFFSET, 3.0, AT_END), 0u);
    EXPECT_EQ(ob_AttrSetApply(s, AT_MITER_LIMIT, 3.0, AT_END), 0u);
    EXPECT_EQ(s->render_attrs->miter_limit, 10);
    EXPECT_EQ(ob_AttrSetApply(s, AT_LINE_JOIN, 1, AT_END), CH_STROKE);
    // Toggle: any bit set clears them all, else sets them all.
    s->locks = 0x1;
    ob_AttrSetApply(s, AT_LOCK_TOGGLE, 0x3, AT_END);
    EXPECT_EQ(s->locks, 0u);
    ob_AttrSetApply(s, AT_LOCK_TOGGLE, 0x3, AT_END);
    EXPECT_EQ(s->locks, 3u);
    // Fill kind change bits: to or from hollow only.
    ob_AttrSetApply(s, AT_FILL_KIND, 0, AT_END);
    EXPECT_EQ(ob_AttrSetApply(s, AT_FILL_KIND, -1, AT_END), CH_ATTRS);
    EXPECT_EQ(ob_AttrSetApply(s, AT_FILL_KIND, 0, AT_END), CH_ATTRS);
    // A kind that needs a record is not set without one.
    EXPECT_EQ(ob_AttrSetApply(s, AT_FILL_KIND, 2, AT_END), 0u);
    EXPECT_EQ(s->render_attrs->fill_paint.kind, PAINT_SOLID);
    // Reading a gradient of a solid fill fails; unknown ids take no value.
    GradientFill g{};
    EXPECT_EQ(ob_AttrSetGet(s, AT_GRAD_FILL, &g, AT_END), -1);
    EXPECT_EQ(ob_AttrSetApply(s, 40, AT_LINE_WIDTH, 7.0, AT_END), CH_STROKE);
    EXPECT_EQ(s->render_attrs->line_width, 7);
    uint32_t masked = 0;
    ASSERT_EQ(ob_AttrSetGet(s, AT_LOCK_QUERY, 0x2u, &masked, AT_END), 0);
    EXPECT_EQ(masked, 2u);
    ob_AttrSetFree(s);

    // The line-end shape is the set's own copy.
    PathRecord* shape = line(0, 0, -4, 2);
    ASSERT_EQ(ob_SetAttrs(objs[2], AT_ARROW_PATH, shape, AT_ARROW_FLAGS, 3, AT_END), 0);
    path_Free(shape);
    PathRecord* got = nullptr;
    ob_GetAttr(objs[2], AT_ARROW_PATH, &got, AT_END);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->elements[1].x, -4);

    for (auto& o : objs) ob_Destroy(o);
    EXPECT_EQ(ob_AttrSetRefCount(shared), 1u);
    ob_AttrSetRelease(shared, nullptr);
}

TEST_F(ObjectTest, LocksAndNotificationRules) {
    DrawObject* o = ob_path_New(line(0, 0, 1, 1), nullptr, nullptr);
    ob_Lock(o);
    EXPECT_EQ(ob_IsLocked(o, LK_PRINT), 0);
    EXPECT_EQ(ob_IsLocked(o, LK_SMOOTH), 1);
    ob_Unlock(o);
    ob_SetAttrs(o, AT_LOCK_ON, int(LK_SMOOTH), AT_END);
    Log log;
    ob_AddObserver(o, &log, record);
    EXPECT_EQ(ob_SetSmooth(o, 1), 0);
    EXPECT_TRUE(log.seen.empty());
    o->flags |= OB_NO_NOTIFY;
    ob_Notify(o, NT_RESHAPE);
    EXPECT_TRUE(log.seen.empty());
    o->flags &= ~OB_NO_NOTIFY;
    Log other;
    ob_AddObserver(o, &log, nullptr);   // same data: the entry is replaced
    ob_AddObserver(o, &log, record);
    EXPECT_EQ(ob_ObserverCount(o), 1);
    EXPECT_STREQ(ob_NotifyText(0x23), "notify = 23 (new|update|attrib)\n");
    EXPECT_STREQ(ob_NotifyText(0x200), "notify = 200 ()\n");
    // Destruction sends exactly one notification, 0x40.
    ob_Destroy(o);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].second, uint32_t(NT_DESTROY));
}

// An object kept quiet (as a drag keeps what it moves) still tells its
// observers that it goes: its drawing must let it go whatever the mark.
TEST_F(ObjectTest, AQuietObjectStillTellsItsEnd) {
    DrawObject* o = ob_path_New(line(0, 0, 1, 1), nullptr, nullptr);
    Log log;
    ob_AddObserver(o, &log, record);
    o->flags |= OB_NO_NOTIFY;
    ob_Notify(o, NT_RESHAPE);
    EXPECT_TRUE(log.seen.empty());
    ob_Destroy(o);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].second, uint32_t(NT_DESTROY));
}

TEST_F(ObjectTest, GroupsForwardMemberChangesInOrder) {
    DrawObject* a = ob_path_New(line(0, 0, 10, 10), nullptr, nullptr);
    DrawObject* c1 = ob_circ_New(0, 0, 1, 0, 0, 0, 1, nullptr, nullptr);
    DrawObject* c2 = ob_circ_New(5, 5, 1, 0, 0, 0, 1, nullptr, nullptr);
    Ll2List* inner_members = ll2_create();
    ll2_append(inner_members, c1);
    ll2_append(inner_members, c2);
    DrawObject* inner = ob_group_New(inner_members, nullptr, nullptr);
    Ll2List* members = ll2_create();
    ll2_append(members, a);
    ll2_append(members, inner);
    DrawObject* g = ob_group_New(members, nullptr, nullptr);

    Log log;
    ob_AddObserver(g, &log, record);
    Log member_log;
    ob_AddObserver(c1, &member_log, record);
    float d[2] = {1, 2};
    ob_Notify(c1, NT_TRANSLATE, d);
    // The member's own observer, then the outer group with member and
    // reshape added by the groups on the way.
    ASSERT_EQ(member_log.seen.size(), 1u);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].second, uint32_t(NT_TRANSLATE | NT_MEMBER | NT_RESHAPE));

    Ll2List* flat = ob_group_Flatten(g);
    ASSERT_EQ(flat->count, 4);
    std::vector<DrawObject*> order;
    for (Ll2Node* n = flat->head; n; n = n->next) order.push_back(static_cast<DrawObject*>(n->data));
    EXPECT_EQ(order, (std::vector<DrawObject*>{a, inner, c1, c2}));
    ll2_destroy(flat, nullptr, nullptr);

    Log inner_log;
    ob_AddObserver(inner, &inner_log, record);
    member_log.seen.clear();
    int32_t on = 1;
    ob_group_Broadcast(g, NT_SELECT, &on);
    EXPECT_EQ(member_log.seen.size(), 1u);
    // The nested group hears of it only as a member change.
    for (auto& [obj, flags] : inner_log.seen) EXPECT_TRUE(flags & NT_MEMBER);

    float box[4];
    ob_Bounds(g, box);
    EXPECT_NEAR(box[0], -1, 1e-3);
    EXPECT_NEAR(box[2], 10, 1e-3);
    g->matrix[4] = 3;
    g->flags |= OB_DIRTY;
    ob_UpdatePath(g);
    EXPECT_EQ(g->matrix[4], 0);
    EXPECT_EQ(g->saved_matrix[4], 3);

    // Destroying a member takes it off its group's list first.
    log.seen.clear();
    ob_Destroy(c2);
    EXPECT_EQ(ob_Members(inner)->count, 1);
    ASSERT_FALSE(log.seen.empty());
    EXPECT_TRUE(log.seen[0].second & NT_DESTROY);
    ob_Destroy(g);   // destroys a, inner and c1

    DrawObject* none = ob_group_New(ll2_create(), nullptr, nullptr);
    PathRecord* zp = ob_ModelPath(none);
    float zb[4];
    path_BBox(zp, zb);
    EXPECT_EQ(zb[0] + zb[1] + zb[2] + zb[3], 0);
    ob_Destroy(none);

    // A chart object cannot be copied: the copy has no members.
    DrawObject* chart = ob_chart_New(ll2_create(), nullptr, nullptr, nullptr);
    ob_GroupAdd(chart, ob_path_New(line(0, 0, 1, 1), nullptr, nullptr));
    DrawObject* cc = ob_CopyDeep(chart, nullptr, nullptr);
    EXPECT_EQ(cc->kind, OB_KIND_CHART);
    EXPECT_EQ(ob_Members(cc), nullptr);
    EXPECT_EQ(ob_Members(chart)->count, 1);
    ob_Destroy(cc);
    ob_Destroy(chart);
}

TEST_F(ObjectTest, InstancesBorrowAndOutliveTheirLender) {
    ObjectManager* m = obm_New();
    DrawObject* src = ob_path_New(line(0, 0, 1, 1), nullptr, m);
    DrawObject* inst = ob_Copy(src);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->flags & (OB_DATA_BORROWED | OB_ATTRS_BORROWED), OB_DATA_BORROWED | OB_ATTRS_BORROWED);
    EXPECT_EQ(src->flags & (OB_DATA_LENT | OB_ATTRS_LENT), OB_DATA_LENT | OB_ATTRS_LENT);
    EXPECT_EQ(inst->kind_data, src->kind_data);
    EXPECT_EQ(inst->attrs, src->attrs);
    // An instance of an instance borrows from the owner.
    DrawObject* inst2 = ob_Copy(inst);
    EXPECT_EQ(inst2->data_lender, src);
    // A new path on the lender reaches its instances with a reshape.
    Log log;
    ob_AddObserver(inst, &log, record);
    ob_SetPath(src, line(5, 5, 6, 6));
    EXPECT_EQ(inst->kind_data, src->kind_data);
    ASSERT_FALSE(log.seen.empty());
    EXPECT_TRUE(log.seen.back().second & NT_RESHAPE);
    // The lender goes first: its data lives on in the borrowers.
    ob_Destroy(src);
    ASSERT_NE(ob_ModelPath(inst), nullptr);
    EXPECT_EQ(ob_ModelPath(inst)->elements[0].x, 5);
    // One of the two became the owner; the other borrows from it.
    DrawObject* heir = (inst->flags & OB_DATA_BORROWED) ? inst2 : inst;
    DrawObject* other = heir == inst ? inst2 : inst;
    EXPECT_EQ(heir->flags & OB_DATA_BORROWED, 0u);
    EXPECT_EQ(ob_DataLender(other), heir);
    EXPECT_EQ(ob_AttrLender(other), heir);
    ob_Destroy(heir);
    EXPECT_NE(ob_ModelPath(other), nullptr);
    EXPECT_EQ(other->flags & (OB_DATA_BORROWED | OB_ATTRS_BORROWED), 0u);
    ob_Destroy(other);

    // A lender turned into a path gives its instances their own data.
    DrawObject* circ = ob_circ_New(0, 0, 4, 0, 0, 0, 1, nullptr, m);
    DrawObject* ci = ob_Copy(circ);
    ASSERT_EQ(ci->kind_data, circ->kind_data);
    ASSERT_EQ(ob_SetPath(circ, line(0, 0, 3, 3)), 0);
    EXPECT_EQ(circ->kind, OB_KIND_PATH);
    EXPECT_EQ(ci->kind, OB_KIND_CIRCLE);
    EXPECT_EQ(ci->flags & OB_DATA_BORROWED, 0u);
    ASSERT_NE(ob_ModelPath(ci), nullptr);
    EXPECT_EQ(static_cast<CircleKindData*>(ci->kind_data)->radius, 4);

    // Texts are never instanced.
    float origin[2] = {0, 0};
    DrawObject* t = ob_doc_New(nullptr, origin, rect_path(0, 0, 10, 10), nullptr, m);
    DrawObject* tc = ob_Copy(t);
    EXPECT_EQ(tc->flags & OB_DATA_BORROWED, 0u);
    EXPECT_NE(tc->kind_data, t->kind_data);
    // A deep copy shares the set until one of them changes it.
    DrawObject* d = ob_CopyDeep(t, nullptr, nullptr);
    EXPECT_EQ(d->attrs, t->attrs);
    EXPECT_EQ(ob_AttrSetRefCount(t->attrs), 3u);
    ob_SetAttrs(d, AT_LINE_WIDTH, 4.0, AT_END);
    float w = 0;
    ob_GetAttr(t, AT_LINE_WIDTH, &w, AT_END);
    EXPECT_EQ(w, 1);
    ob_Destroy(d);
    obm_Destroy(m);   // destroys t and tc
}

TEST_F(ObjectTest, CopyListSharesThroughTheMap) {
    EXPECT_EQ(ob_CopyList(nullptr, nullptr), nullptr);
    Ll2List* empty = ll2_create();
    EXPECT_EQ(ob_CopyList(empty, nullptr), nullptr);
    DrawObject* p = ob_path_New(line(0, 0, 1, 1), nullptr, nullptr);
    Ll2List* members = ll2_create();
    ll2_append(members, ob_circ_New(1, 1, 1, 0, 0, 0, 1, nullptr, nullptr));
    DrawObject* g = ob_group_New(members, nullptr, nullptr);
    ll2_append(empty, p);
    ll2_append(empty, g);
    ll2_append(empty, p);   // the same object twice: one copy
    Ll2List* copies = ob_CopyList(empty, nullptr);
    ASSERT_NE(copies, nullptr);
    ASSERT_EQ(copies->count, 3);
    EXPECT_EQ(copies->head->data, copies->tail->data);
    auto* gc = static_cast<DrawObject*>(copies->head->next->data);
    ASSERT_EQ(ob_Members(gc)->count, 1);
    EXPECT_NE(ob_Members(gc)->head->data, members->head->data);
    ob_Destroy(static_cast<DrawObject*>(copies->head->data));
    ob_Destroy(gc);
    ll2_destroy(copies, nullptr, nullptr);
    ll2_destroy(empty, nullptr, nullptr);
    ob_Destroy(p);
    ob_Destroy(g);
}

TEST_F(ObjectTest, ManagersNamesAndMerges) {
    ObjectManager* m = obm_New();
    DrawObject* a = ob_path_New(line(0, 0, 1, 1), nullptr, m);
    DrawObject* b = ob_path_New(line(0, 0, 2, 2), nullptr, m);
    ASSERT_EQ(obm_SetNamed(m, a, "thing"), 0);
    ASSERT_EQ(obm_SetNamed(m, a, "thing"), 0);   // itself again: kept alive
    EXPECT_EQ(obm_FindNamed(m, "thing"), a);
    ASSERT_EQ(obm_SetNamed(m, b, "thing"), 0);   // a is destroyed
    EXPECT_EQ(obm_FindNamed(m, "thing"), b);
    EXPECT_EQ(obm_Count(m), 1u);

    // A group and its two members go in the first pass.
    Ll2List* members = ll2_create();
    ll2_append(members, ob_path_New(line(0, 0, 1, 1), nullptr, m));
    ll2_append(members, ob_path_New(line(1, 1, 2, 2), nullptr, m));
    ob_group_New(members, nullptr, m);
    EXPECT_EQ(obm_Count(m), 4u);
    ASSERT_EQ(obm_ClearNamed(m), 0);
    EXPECT_EQ(obm_DestroyObjects(m), 0);

    // Merging attribute tables: a different X enters as X+, an equal Y
    // makes the source's objects take the target's set.
    ObjectManager* target = obm_New();
    ObjectManager* source = obm_New();
    AttrSet* tx = ob_AttrSetNewCopy(nullptr, "X");
    AttrSet* sx = ob_AttrSetNewCopy(nullptr, "X");
    ob_AttrSetApply(sx, AT_LINE_WIDTH, 3.0, AT_END);
    AttrSet* ty = ob_AttrSetNewCopy(nullptr, "Y");
    AttrSet* sy = ob_AttrSetNewCopy(nullptr, "Y");
    ASSERT_NE(att_Register(target, "X", tx), nullptr);
    ASSERT_NE(att_Register(source, "X", sx), nullptr);
    ASSERT_NE(att_Register(target, "Y", ty), nullptr);
    ASSERT_NE(att_Register(source, "Y", sy), nullptr);
    DrawObject* user = ob_path_New(line(0, 0, 1, 1), sy, source);
    ASSERT_EQ(obm_Merge(target, source), 0);
    EXPECT_EQ(att_Find(target, "X"), tx);
    EXPECT_EQ(att_Find(target, "X+"), sx);
    EXPECT_STREQ(sx->name, "X+");
    EXPECT_FALSE(att_Has(source, "X"));
    EXPECT_EQ(user->attrs, ty);
    EXPECT_EQ(user->manager, target);
    // att_Register compares only the first 25 characters of the names.
    AttrSet* longname = ob_AttrSetNewCopy(nullptr, "abcdefghijklmnopqrstuvwxyz-1");
    EXPECT_EQ(att_Register(target, "abcdefghijklmnopqrstuvwxZ-2", longname), nullptr);
    EXPECT_NE(att_Register(target, "abcdefghijklmnopqrstuvwxyz-2", longname), nullptr);
    // att_Remove releases the table's reference before it takes the name
    // out: a release that fails keeps the name; the set's own name may
    // name it even when the release frees it.
    AttrSet* z = ob_AttrSetNewCopy(nullptr, "Z");
    ASSERT_NE(att_Register(target, "Z", z), nullptr);
    ASSERT_EQ(ob_AttrSetUnref(z, nullptr), 0);
    EXPECT_EQ(att_Remove(target, "Z"), -1);
    EXPECT_TRUE(att_Has(target, "Z"));
    ob_AttrSetRetain(z, nullptr);
    EXPECT_EQ(att_Remove(target, z->name), 0);
    EXPECT_FALSE(att_Has(target, "Z"));
    obm_Destroy(source);
    obm_Destroy(target);
    obm_Destroy(m);

    // Free-name generation: pluses until the buffer is full, then the
    // next append character.
    char cand[8] = "ab";
    char fill = '*', app = '+';
    std::vector<std::string> names;
    for (int i = 0; i < 6; i++) {
        att_NextFreeName("ab", cand, &fill, &app, 6);
        names.push_back(cand);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ab+", "ab++", "ab+++", "ab,", "ab,,", "ab,,,"}));
}

TEST_F(ObjectTest, ImagesTextsAndBulletCharts) {
    // Without a picture an image has no default frame.
    float origin[2] = {0, 0};
    DrawObject* img = ob_image_New(nullptr, origin, nullptr, 1, nullptr, nullptr);
    EXPECT_EQ(ob_ModelPath(img), nullptr);
    DrawObject* img2 = ob_CopyDeep(img, nullptr, nullptr);
    EXPECT_EQ(static_cast<ImageKindData*>(img2->kind_data)->bitmap, 1);
    ob_Destroy(img2);
    ob_Destroy(img);

    // Baking a text's matrix moves its frame and its origin.
    DrawObject* t = ob_doc_New(nullptr, origin, rect_path(0, 0, 50, 20), nullptr, nullptr);
    Log quiet;
    ob_AddObserver(t, &quiet, record);
    EXPECT_EQ(ob_doc_RestoreGeometry(t), -1);   // no display record: nothing sent
    EXPECT_TRUE(quiet.seen.empty());
    ob_RemoveObserver(t, &quiet);
    t->matrix[4] = 10;
    t->matrix[5] = 20;
    ASSERT_EQ(ob_doc_BakeMatrix(t), 0);
    EXPECT_TRUE(ob_MatrixIsIdentity(t->matrix));
    auto* dd = static_cast<DocKindData*>(t->kind_data);
    EXPECT_EQ(dd->origin[0], 10);
    EXPECT_EQ(dd->origin[1], 20);
    EXPECT_EQ(dd->frame->elements[2].x, 60);
    ob_Destroy(t);

    // A copied bullet chart shares its chart record by counted reference.
    auto* chart = reinterpret_cast<SceneChart*>(0x1234);   // never dereferenced here
    DrawingHostOps saved = *dr_HostOps();
    static int destroyed = 0;
    DrawingHostOps ops = saved;
    ops.chart_destroy = [](SceneChart*) { destroyed++; };
    ops.chart_unlink_object = nullptr;
    dr_SetHostOps(&ops);
    DrawObject* b1 = ob_bch_New(chart, origin, rect_path(0, 0, 5, 5), nullptr, nullptr);
    DrawObject* b2 = ob_CopyDeep(b1, nullptr, nullptr);
    EXPECT_EQ(ob_ChartRefCount(chart), 2);
    ob_Destroy(b1);
    EXPECT_EQ(destroyed, 0);
    ob_Destroy(b2);
    EXPECT_EQ(destroyed, 1);
    dr_SetHostOps(&saved);
}

TEST_F(ObjectTest, VisibleBoundsAndRectangleTests) {
    DrawObject* o = ob_path_New(rect_path(10, 10, 20, 30), nullptr, nullptr);
    struct Case {
        const char* name;
        float rect[4];
        int meets;
    };
    const Case cases[] = {
        {"inside", {12, 12, 13, 13}, 1},
        {"touching an edge", {20, 0, 40, 5}, 0},
        {"sharing the right edge", {20, 15, 40, 16}, 1},
        {"apart", {21, 10, 40, 30}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ob_MeetsRect(o, c.rect), c.meets);
    }
    ShadowRecord sh{uint32_t(-4), 6, {}};
    clr_SetRGB(&sh.color, 0, 0, 0);
    ob_SetAttrs(o, AT_LINE_WIDTH, 2.0, AT_SHADOW, &sh, AT_ARROW_FLAGS, 2, AT_END);
    float b[4];
    ASSERT_EQ(ob_VisibleBounds(o, b), 0);
    EXPECT_EQ(b[0], 10 - 2 - 4);
    EXPECT_EQ(b[1], 10 - 2 - 30);
    EXPECT_EQ(b[2], 20 + 2 + 30);
    EXPECT_EQ(b[3], 30 + 2 + 6 + 30);
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    RectList* rl = ob_BoundsList(l);
    ASSERT_NE(rl, nullptr);
    EXPECT_EQ(rl->rects->count, 1);
    rlist_destroy(rl);
    ll2_destroy(l, nullptr, nullptr);

    // The set's dump names the set and its locks.
    ob_SetAttrs(o, AT_LOCK_ON, int(LK_DELETE | LK_FILL), AT_END);
    FILE* f = std::tmpfile();
    ob_AttrSetDump(f, o->attrs);
    auto bytes = dr_Contents(f);
    std::fclose(f);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.rfind("OBJECT2 ATTRIBUTES: <NULL> ref count = 1\nRENDER ATTRIBUTES:\n", 0), 0u);
    EXPECT_NE(text.find("Locks:\tdelete:1,edit:0"), std::string::npos);
    EXPECT_NE(text.find("fill:65536,fillcolor:0"), std::string::npos);
    ob_Destroy(o);
}

// The outline of a path object's stroke, cut into its dashes, filled,
// covers what Qt's painter strokes with the same pen and dash pattern;
// the outline object is an area of its own (no width, winding rule, no
// dash).  Without dashing it is a copy of the device path.
TEST_F(ObjectTest, PathOutlineFollowsTheDashesOfTheStroke) {
    const float width = 9;
    struct Case {
        const char* name;
        std::vector<float> dash;
        float offset;
        int cap, join;
    };
    const Case cases[] = {
        {"solid, butt and miter", {}, 0, 0, 0},
        {"long and short dashes", {20, 8}, 0, 0, 0},
        {"dashes with a phase, round ends", {14, 10, 4, 10}, 6, 1, 1},
        {"square ends, bevel joins", {12, 14}, 3, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawObject* o = ob_path_New(path_of("M 10 20 L 110 20 L 110 70 L 30 110"), nullptr, nullptr);
        ASSERT_NE(o, nullptr);
        ob_SetAttrs(o, AT_LINE_WIDTH, double(width), AT_LINE_CAP, c.cap, AT_LINE_JOIN, c.join,
                    AT_MITER_LIMIT, 10.0, AT_FILL_RULE, 1, AT_END);
        if (!c.dash.empty()) {
            DashRecord d{};
            ASSERT_EQ(rdr_SetDash(&d, c.dash.data(), uint16_t(c.dash.size()), c.offset), 0);
            ob_SetAttrs(o, AT_DASH, &d, AT_END);
            rdr_DashClear(&d);
        }
        DrawObject* n = ob_path_NewOutline(o, 1, nullptr);
        ASSERT_NE(n, nullptr);
        const Qt::PenCapStyle qcap[] = {Qt::FlatCap, Qt::RoundCap, Qt::SquareCap};
        const Qt::PenJoinStyle qjoin[] = {Qt::MiterJoin, Qt::RoundJoin, Qt::BevelJoin};
        QPen pen(Qt::black, width, Qt::SolidLine, qcap[c.cap], qjoin[c.join]);
        pen.setMiterLimit(10 / 2.0);   // Qt counts the miter limit in half widths
        if (!c.dash.empty()) {
            QList<qreal> pat;
            for (float v : c.dash) pat.push_back(v / width);
            pen.setDashPattern(pat);
            pen.setDashOffset(c.offset / width);
        }
        QPainterPath area = qpath_of(ob_DevicePath(n));
        area.setFillRule(Qt::WindingFill);   // the outline's own fill rule (0)
        Mask ours = mask_of_qt(area, 128, 128);
        Mask qt = mask_of_qt(qpath_of(ob_DevicePath(o)), 128, 128, &pen);
        EXPECT_GT(qt.count(), 300);
        EXPECT_LE(interior_differences(ours, qt), 8);
        RenderAttrs* ra = nullptr;
        ASSERT_EQ(ob_GetAttr(n, AT_RENDER, &ra, AT_END), 0);
        EXPECT_EQ(ra->line_width, 0.0f);
        EXPECT_EQ(ra->fill_rule, 0);
        EXPECT_EQ(ra->dash.vector, nullptr);
        // The source keeps its own stroke.
        ASSERT_EQ(ob_GetAttr(o, AT_RENDER, &ra, AT_END), 0);
        EXPECT_EQ(ra->line_width, width);
        EXPECT_EQ(ra->dash.vector != nullptr, !c.dash.empty());
        ob_Destroy(n);

        DrawObject* copy = ob_path_NewOutline(o, 0, nullptr);
        ASSERT_NE(copy, nullptr);
        PathRecord* a = ob_DevicePath(copy);
        PathRecord* b = ob_DevicePath(o);
        ASSERT_EQ(a->length, b->length);
        for (uint32_t i = 0; i < a->length; i++) {
            EXPECT_EQ(a->elements[i].x, b->elements[i].x);
            EXPECT_EQ(a->elements[i].y, b->elements[i].y);
        }
        ob_Destroy(copy);
        ob_Destroy(o);
    }
}

TEST_F(ObjectTest, CopiedTextHasItsOwnRecord) {
    TextRecord* t = txt_New();
    std::u16string hello = u"Hello";
    txt_InsertString(t, 0, hello.c_str(), 0, 2);
    float origin[2] = {0, 0};
    DrawObject* o = ob_doc_New(t, origin, rect_path(0, 0, 10, 10), nullptr, nullptr);
    DrawObject* c = ob_CopyDeep(o, nullptr, nullptr);
    auto* dc = static_cast<DocKindData*>(c->kind_data);
    ASSERT_NE(dc->text, nullptr);
    EXPECT_NE(dc->text, t);
    txt_Delete(dc->text, 0, 2, 2);
    EXPECT_EQ(t->length, 6);
    EXPECT_EQ(dc->doc_flags, 0x3u);
    ob_Destroy(c);
    // A text that the object does not own is left alone.
    static_cast<DocKindData*>(o->kind_data)->doc_flags |= 0x20;
    ob_Destroy(o);
    EXPECT_EQ(t->length, 6);
    txt_Free(t);
}

TEST_F(ObjectTest, VrectsMoveBetweenManagers) {
    // A drawing with its own object manager, a named object and a named
    // set joins a manager: everything merges into the manager's.
    Vrect* v = vr_New(nullptr);
    v->obm = obm_New();
    AttrSet* look = ob_AttrSetNewCopy(nullptr, "look");
    att_Register(v->obm, "look", look);
    DrawObject* named = ob_path_New(line(0, 0, 1, 1), look, v->obm);
    obm_SetNamed(v->obm, named, "logo");
    Ll2List* l = ll2_create();
    ll2_append(l, named);
    ll2_append(l, ob_circ_New(0, 0, 1, 0, 0, 0, 1, nullptr, v->obm));
    vr_AddObjects(v, l, 0);
    ll2_destroy(l, nullptr, nullptr);

    VrectManager* mgr = vr_mgr_New();
    mgr->obm = obm_New();
    ASSERT_EQ(vr_MoveToManager(mgr, v), 0);
    EXPECT_EQ(v->manager, mgr);
    EXPECT_EQ(v->obm, mgr->obm);
    EXPECT_EQ(named->manager, mgr->obm);
    EXPECT_EQ(obm_FindNamed(mgr->obm, "logo"), named);
    EXPECT_EQ(att_Find(mgr->obm, "look"), look);
    EXPECT_EQ(v->props->flags & 0x2u, 0u);   // its own properties

    // A named object destroyed by its drawing leaves the named table.
    ob_Destroy(named);
    EXPECT_EQ(obm_FindNamed(mgr->obm, "logo"), nullptr);

    // Detached again, the drawing keeps its objects and a fresh set.
    ASSERT_EQ(vr_Detach(v), 0);
    EXPECT_EQ(v->manager, nullptr);
    EXPECT_EQ(v->obm, nullptr);
    auto* c = static_cast<DrawObject*>(v->objects->head->data);
    EXPECT_EQ(c->manager, nullptr);
    EXPECT_STREQ(v->attrs->name, "frame default");
    EXPECT_EQ(obm_Count(mgr->obm), 0u);
    ObjectManager* shared = mgr->obm;
    vr_mgr_Destroy(mgr);
    obm_Destroy(shared);
    vr_Destroy(v);
}

TEST_F(ObjectTest, VrectDefaultsEditingAndCache) {
    Vrect* v = vr_New(nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->world[2], 6732);
    EXPECT_EQ(v->page[3], 792);
    EXPECT_STREQ(v->attrs->name, "frame default");
    EXPECT_EQ(v->props->grid[0], 9);
    EXPECT_EQ(v->props->transform_locks, 128);
    EXPECT_EQ(v->obm, nullptr);
    v->page[0] = 100;
    v->page[2] = 400;
    vr_SetClipPath(v, nullptr);
    float b[4];
    vr_PageBounds(v, b);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[2], 300);

    // An object destroyed on its own leaves the drawing's list; as a member
    // of a group it does not touch it.
    Ll2List* objs = ll2_create();
    DrawObject* p = ob_path_New(line(0, 0, 1, 1), nullptr, nullptr);
    ll2_append(objs, p);
    vr_AddObjects(v, objs, 1);
    ll2_destroy(objs, nullptr, nullptr);
    EXPECT_EQ(v->objects->count, 1);
    ob_Destroy(p);
    EXPECT_EQ(v->objects->count, 0);

    // Editing while shown cannot be ended: destroy refuses with -3.
    v->flags |= VR_EDITING | VR_IN_USE;
    EXPECT_EQ(vr_Destroy(v), -3);
    v->flags &= ~(VR_EDITING | VR_IN_USE);

    // A copy of a drawing with shared properties has its own.
    VrectManager* mgr = vr_mgr_New();
    Vrect* mv = vr_New(mgr);
    EXPECT_EQ(mv->props, mgr->props);
    EXPECT_EQ(vr_mgr_Add(mgr, mv), 0);   // already there
    Vrect* copy = vr_Copy(mv, nullptr);
    EXPECT_NE(copy->props, mgr->props);
    EXPECT_EQ(copy->props->flags & 0x3u, 0u);
    vr_Destroy(copy);

    // Check-out cache: a sixth drawing evicts the least recently used idle one.
    std::vector<Vrect*> vs;
    for (int i = 0; i < 6; i++) vs.push_back(vr_New(mgr));
    for (int i = 0; i < 5; i++) EXPECT_EQ(vr_mgr_CheckOut(mgr, vs[i]), 0);
    EXPECT_EQ(mgr->cache->count, 5u);
    EXPECT_EQ(vr_mgr_CheckOut(mgr, vs[0]), 0);   // already cached: no eviction
    EXPECT_EQ(mgr->cache->count, 5u);
    EXPECT_EQ(vr_mgr_CheckOut(mgr, vs[5]), 0);
    EXPECT_EQ(mgr->cache->count, 5u);
    EXPECT_FALSE(lru_contains(mgr->cache, vs[1], nullptr));
    vr_mgr_Destroy(mgr);   // destroys the remaining members
    vr_Destroy(v);
}

// Attribute-list blocks: every item is one AttrItem whatever its id (a
// double, a pointer, an id without a value, a lock query), the terminator
// one more.  A copy applies like its original; an appended block applies
// like its two lists one after the other.
TEST_F(ObjectTest, AttributeListBlocks) {
    static const ColorValue blue = [] {
        ColorValue c{};
        clr_SetRGB(&c, 0, 0, 255);
        return c;
    }();
    auto item = [](int32_t id) { AttrItem it{}; it.id = id; return it; };
    auto dbl = [&](int32_t id, double d) { AttrItem it = item(id); it.v.d = d; return it; };
    auto num = [&](int32_t id, intptr_t i) { AttrItem it = item(id); it.v.i = i; return it; };
    auto ptr = [&](int32_t id, const void* p) { AttrItem it = item(id); it.v.p = p; return it; };
    struct Case {
        const char* name;
        std::vector<AttrItem> items;   // without the terminator
        size_t words;                  // the list's 32-bit words, terminator included
    };
    const Case cases[] = {
        {"empty", {}, 1},
        {"one double", {dbl(AT_LINE_WIDTH, 2.5)}, 4},
        {"id without a value, then a double", {item(40), dbl(AT_LINE_WIDTH, 3.0)}, 5},
        {"lock on", {num(AT_LOCK_ON, LK_EDIT)}, 3},
        {"pointer, double, int", {ptr(AT_LINE_COLOR, &blue), dbl(AT_FLATNESS, 0.5),
                                  num(AT_ARROW_FLAGS, 3)}, 8},
    };
    auto ended = [](std::vector<AttrItem> v) { v.push_back(AttrItem{}); return v; };
    auto applied = [](const AttrItem* list) {
        AttrSet* s = ob_AttrSetNew(nullptr);
        ob_AttrSetApplyList(s, list);
        return s;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AttrItem> list = ended(c.items);
        size_t size = ob_AttrListSize(list.data());
        EXPECT_EQ(size, c.words * 4);

        AttrItem* copy = ob_AttrListDup(size, list.data());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::memcmp(copy, list.data(), list.size() * sizeof(AttrItem)), 0);
        EXPECT_EQ(ob_AttrListSize(copy), size);
        // Room to spare is ended; a block too small for the list is refused.
        AttrItem* roomy = ob_AttrListDup(size + 5, list.data());
        ASSERT_NE(roomy, nullptr);
        EXPECT_EQ(ob_AttrListSize(roomy), size);
        EXPECT_EQ(roomy[list.size()].id, AT_END);
        EXPECT_EQ(ob_AttrListDup(size - 1, list.data()), nullptr);
        glx_MemFree(roomy);

        // Appended to a block of every other case: the sizes add up (one
        // terminator less) and the result applies as both lists in turn.
        for (const Case& d : cases) {
            SCOPED_TRACE(d.name);
            std::vector<AttrItem> second = ended(d.items);
            AttrItem* block = ob_AttrListDup(size, list.data());
            ASSERT_NE(block, nullptr);
            block = ob_AttrListAppend(block, second.data());
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(ob_AttrListSize(block), size + ob_AttrListSize(second.data()) - 4);
            AttrSet* one = applied(block);
            AttrSet* two = applied(list.data());
            ob_AttrSetApplyList(two, second.data());
            EXPECT_TRUE(ob_AttrSetEqual(one, two));
            ob_AttrSetFree(one);
            ob_AttrSetFree(two);
            glx_MemFree(block);
        }

        // A block appended to itself doubles its list.
        copy = ob_AttrListAppend(copy, copy);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(ob_AttrListSize(copy), 2 * size - 4);
        for (size_t i = 0; i < c.items.size(); i++) {
            EXPECT_EQ(copy[i].id, c.items[i].id);
            EXPECT_EQ(copy[c.items.size() + i].id, c.items[i].id);
        }
        glx_MemFree(copy);
    }

    // The width list applies only the width (the id above 33 takes no value).
    std::vector<AttrItem> widths = ended(cases[2].items);
    AttrSet* s = applied(widths.data());
    EXPECT_EQ(s->render_attrs->line_width, 3.0f);
    ob_AttrSetFree(s);

    // Null lists and blocks; memory running out leaves the block as it was.
    EXPECT_EQ(ob_AttrListSize(nullptr), 0u);
    EXPECT_EQ(ob_AttrListDup(64, nullptr), nullptr);
    AttrItem* block = ob_AttrListAppend(nullptr, widths.data());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(ob_AttrListAppend(block, nullptr), block);
    glx_MemFailAfter(1);
    EXPECT_EQ(ob_AttrListAppend(block, widths.data()), nullptr);
    glx_MemFailAfter(1);
    EXPECT_EQ(ob_AttrListDup(ob_AttrListSize(widths.data()), widths.data()), nullptr);
    glx_MemFailAfter(0);
    EXPECT_EQ(ob_AttrListSize(block), ob_AttrListSize(widths.data()));
    EXPECT_EQ(block[1].v.d, 3.0);
    glx_MemFree(block);
}

}  // namespace

// Every kind's operation table after start-up, slot by slot: K the kind
// provides the slot, D the dispatcher's default runs (the slot is empty;
// select and deselect hold the default selection), 0 empty, G the
// group's own operation, F a forwarder to the dispatcher's default (an
// empty slot does the same).  Columns: path, rounded rectangle, circle,
// image, text, group, bullet chart, chart.
TEST_F(ObjectTest, EveryKindsTableHoldsTheOperationsOfItsKind) {
    const int32_t kinds[8] = {1, 2, 3, 4, 6, 100, 200, 400};
    using Slot = const void* (*)(const ClassOps*);
#define KIND_SLOT(name) [](const ClassOps* c) { return reinterpret_cast<const void*>(c->name); }
    struct Row {
        const char* name;
        Slot slot;
        const char* cols;
    };
    const Row rows[] = {
        {"new_data", KIND_SLOT(new_data), "KKKKKKKK"},
        {"copy_data", KIND_SLOT(copy_data), "KKKKKKKK"},
        {"free_data", KIND_SLOT(free_data), "KKKKKKKK"},
        {"model_path", KIND_SLOT(model_path), "KKKKKKKG"},
        {"model_bounds", KIND_SLOT(model_bounds), "KKKKKKKG"},
        {"on_notify", KIND_SLOT(on_notify), "KDDKKKKK"},
        {"select", KIND_SLOT(select), "DDDDDKDG"},
        {"deselect", KIND_SLOT(deselect), "DDDDDKDG"},
        {"draw_handles", KIND_SLOT(draw_handles), "DDDDDDDD"},
        {"handle_list", KIND_SLOT(handle_list), "KDDDDDDD"},
        {"nearest_point", KIND_SLOT(nearest_point), "KKKKKKKG"},
        {"ref_point", KIND_SLOT(ref_point), "KKKKKKKG"},
        {"hit_test", KIND_SLOT(hit_test), "DDDDDKDG"},
        {"draw_stroke", KIND_SLOT(draw_stroke), "DDDDFKFG"},
        {"draw_fill", KIND_SLOT(draw_fill), "DDDKKKKG"},
        {"draw_outline", KIND_SLOT(draw_outline), "DDDFFKFG"},
        {"draw_shadow", KIND_SLOT(draw_shadow), "DDDDDKDG"},
        {"update_path", KIND_SLOT(update_path), "DDDDKKKG"},
        {"translate_path", KIND_SLOT(translate_path), "DDDDDDDD"},
        {"device_path", KIND_SLOT(device_path), "DDDDDDDD"},
        {"device_bounds", KIND_SLOT(device_bounds), "DDDDDKDG"},
        {"display", KIND_SLOT(display), "DDDKKKKG"},
        {"move_display", KIND_SLOT(move_display), "DDDFFDFD"},
        {"undisplay", KIND_SLOT(undisplay), "DDDKKKKG"},
        {"display_bounds", KIND_SLOT(display_bounds), "DDDDDDDD"},
        {"drop_path", KIND_SLOT(drop_path), "DDDDDDDD"},
        {"set_smooth", KIND_SLOT(set_smooth), "K0000000"},
        {"set_closed", KIND_SLOT(set_closed), "K0K00000"},
        {"set_path", KIND_SLOT(set_path), "KCC00000"},
        {"aux_op", KIND_SLOT(aux_op), "00000000"},
        {"write_ps", KIND_SLOT(write_ps), "DDDKKKKG"},
        {"after_load", KIND_SLOT(after_load), "0000KKKK"},
        {"members", KIND_SLOT(members), "00000K0G"},
        {"text_highlight", KIND_SLOT(text_highlight), "0000K0K0"},
        {"lock", KIND_SLOT(lock), "DDDDDKDG"},
        {"unlock", KIND_SLOT(unlock), "DDDDDKDG"},
    };
#undef KIND_SLOT
    const ClassOps* group = ob_ClassOps(100);
    ASSERT_NE(group, nullptr);
    for (const Row& r : rows) {
        for (int i = 0; i < 8; i++) {
            SCOPED_TRACE(std::string(r.name) + " of kind " + std::to_string(kinds[i]));
            const ClassOps* ops = ob_ClassOps(kinds[i]);
            ASSERT_NE(ops, nullptr);
            const void* got = r.slot(ops);
            const bool selection = std::strcmp(r.name, "select") == 0 ||
                                   std::strcmp(r.name, "deselect") == 0;
            switch (r.cols[i]) {
            case 'K': EXPECT_NE(got, nullptr); break;
            case 'F': break;
            case '0': EXPECT_EQ(got, nullptr); break;
            case 'G': EXPECT_EQ(got, r.slot(group)); break;
            case 'C': EXPECT_EQ(got, reinterpret_cast<const void*>(ob_ConvertToPath)); break;
            case 'D':
                if (!selection) EXPECT_EQ(got, nullptr);
                else if (std::strcmp(r.name, "select") == 0)
                    EXPECT_EQ(got, reinterpret_cast<const void*>(ob_DefaultSelect));
                else
                    EXPECT_EQ(got, reinterpret_cast<const void*>(ob_DefaultDeselect));
                break;
            }
        }
    }
}

// Selecting answers 1 for an object selected on its own and 0 for a
// member whose group is selected; deselecting answers 1.
TEST_F(ObjectTest, SelectionAnswersWhetherTheObjectStandsAlone) {
    DrawObject* lone = ob_path_New(line(0, 0, 1, 1), nullptr, nullptr);
    EXPECT_EQ(ob_Select(lone, 0), 1);
    EXPECT_EQ(ob_Deselect(lone), 1);
    DrawObject* member = ob_path_New(line(0, 0, 2, 2), nullptr, nullptr);
    Ll2List* members = ll2_create();
    ll2_append(members, member);
    DrawObject* g = ob_group_New(members, nullptr, nullptr);
    ASSERT_NE(g, nullptr);
    member->parent = g;
    EXPECT_EQ(ob_Select(g, 0), 1);
    EXPECT_NE(member->flags & OB_SELECTED, 0u);
    EXPECT_EQ(ob_Select(member, 1), 0);
    EXPECT_EQ(ob_Deselect(g), 1);
    EXPECT_EQ(member->flags & OB_SELECTED, 0u);
    ob_Destroy(g);
    ob_Destroy(lone);
}
