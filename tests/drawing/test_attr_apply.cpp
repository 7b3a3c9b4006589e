// The attribute-set applier against the table of attribute ids: for each
// id, what a set item stores, which lock keeps it unchanged, and which
// change bits it reports, from a stated starting set.  Each row is one
// case of the table (locked and unlocked, equal and different values, the
// line on and off, the width zero and above).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/array.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "dr_test.h"

namespace {

ColorValue Rgb(int r, int g, int b) {
    ColorValue c{};
    clr_SetRGB(&c, r, g, b);
    return c;
}

const ColorValue kRed = Rgb(255, 0, 0), kBlack = Rgb(0, 0, 0);

AttrItem Int(int32_t id, intptr_t v) {
    AttrItem it{};
    it.id = id;
    it.v.i = v;
    return it;
}
AttrItem Dbl(int32_t id, double v) {
    AttrItem it{};
    it.id = id;
    it.v.d = v;
    return it;
}
AttrItem Ptr(int32_t id, const void* p) {
    AttrItem it{};
    it.id = id;
    it.v.p = p;
    return it;
}

using Prep = std::function<void(AttrSet*)>;
using Check = std::function<bool(const AttrSet*)>;

RenderAttrs* R(AttrSet* s) { return s->render_attrs; }
const RenderAttrs* R(const AttrSet* s) { return s->render_attrs; }

// Starting states.
void Plain(AttrSet*) {}
Prep Locked(uint32_t bits, Prep then = Plain) {
    return [bits, then](AttrSet* s) {
        then(s);
        s->locks |= bits;
    };
}
void LineOff(AttrSet* s) { R(s)->line_paint.kind = PAINT_HOLLOW; }
void WidthZero(AttrSet* s) { R(s)->line_width = 0; }
void FillSolid(AttrSet* s) {
    R(s)->fill_paint.kind = PAINT_SOLID;
    R(s)->fill_paint.u.color = kBlack;
}
void ShadowOn(AttrSet* s) {
    R(s)->shadow_on = 1;
    R(s)->shadow = ShadowRecord{2, 3, kBlack};
}

struct Row {
    const char* what;
    Prep prep;
    AttrItem item;
    uint32_t bits;     // change bits the item reports
    Check after;       // what the set holds afterwards
};

}  // namespace

TEST(AttrApply, EachIdStoresLocksAndReportsAsItsTableSays) {
    dr_TestInit();
    const float dash_lengths[2] = {3, 2};
    DashRecord dash{};
    ASSERT_EQ(rdr_SetDash(&dash, dash_lengths, 2, 1.5f), 0);
    GradientFill* grad = rdr_GradientNew(0, 8, 0.5f, &kRed, &kBlack);
    float ha[2] = {0.1f, 0.2f}, hs[2] = {3, 4};
    HatchFill* hatch = rdr_HatchNew(ha, hs, &kRed, &kBlack);
    ASSERT_TRUE(grad && hatch);
    Paint solid_red{};
    solid_red.kind = PAINT_SOLID;
    solid_red.u.color = kRed;
    ShadowRecord shadow{2, 3, kBlack}, other_shadow{4, 4, kRed};
    const float corner[4] = {0, 0, 5, 5};
    PathRecord* shape = path_NewRect(corner);
    uint32_t lock_word = LK_FILL | LK_DELETE;
    AttrSet* wide = ob_AttrSetNew(nullptr);
    R(wide)->line_width = 3;

    const Row rows[] = {
        // 1 whole set: 0x20 when copied, nothing when equal.
        {"set, different", Plain, Ptr(AT_SET, wide), CH_ATTRS, [](const AttrSet* s) { return R(s)->line_width == 3; }},
        {"set, equal", [&](AttrSet* s) { R(s)->line_width = 3; }, Ptr(AT_SET, wide), 0, nullptr},
        // 2 render attributes: deep copy, 0x20.
        {"render", Plain, Ptr(AT_RENDER, R(wide)), CH_ATTRS, [](const AttrSet* s) { return R(s)->line_width == 3; }},
        // 3 fill paint: copied by value under the fill lock.
        {"fill paint", Plain, Ptr(AT_FILL_PAINT, &solid_red), CH_ATTRS,
         [](const AttrSet* s) { return R(s)->fill_paint.kind == PAINT_SOLID && clr_Equal(&R(s)->fill_paint.u.color, &kRed); }},
        {"fill paint, locked", Locked(LK_FILL), Ptr(AT_FILL_PAINT, &solid_red), 0,
         [](const AttrSet* s) { return R(s)->fill_paint.kind == PAINT_HOLLOW; }},
        // 4 fill kind: 0x20 only to or from -1; low 16 bits, signed.
        {"fill kind, hollow to solid", Plain, Int(AT_FILL_KIND, PAINT_SOLID), CH_ATTRS,
         [](const AttrSet* s) { return R(s)->fill_paint.kind == PAINT_SOLID; }},
        {"fill kind, solid to hollow", FillSolid, Int(AT_FILL_KIND, PAINT_HOLLOW), CH_ATTRS,
         [](const AttrSet* s) { return R(s)->fill_paint.kind == PAINT_HOLLOW; }},
        {"fill kind, low 16 bits", FillSolid, Int(AT_FILL_KIND, 0x1ffff), CH_ATTRS,
         [](const AttrSet* s) { return R(s)->fill_paint.kind == PAINT_HOLLOW; }},
        {"fill kind, locked", Locked(LK_FILL), Int(AT_FILL_KIND, PAINT_SOLID), 0,
         [](const AttrSet* s) { return R(s)->fill_paint.kind == PAINT_HOLLOW; }},
        // 5 fill colour: the kind becomes solid unless the fill lock holds.
        {"fill colour", Plain, Ptr(AT_FILL_COLOR, &kRed), CH_ATTRS,
         [](const AttrSet* s) { return R(s)->fill_paint.kind == PAINT_SOLID && clr_Equal(&R(s)->fill_paint.u.color, &kRed); }},
        {"fill colour, colour locked", Locked(LK_FILLCOLOR, FillSolid), Ptr(AT_FILL_COLOR, &kRed), 0,
         [](const AttrSet* s) { return clr_Equal(&R(s)->fill_paint.u.color, &kBlack); }},
        // 7 gradient fill: kind 2 with a copy of the record.
        {"gradient", Plain, Ptr(AT_GRAD_FILL, grad), CH_ATTRS,
         [&](const AttrSet* s) { return R(s)->fill_paint.kind == PAINT_GRAD && R(s)->fill_paint.u.grad != grad; }},
        {"gradient, locked", Locked(LK_FILL), Ptr(AT_GRAD_FILL, grad), 0,
         [](const AttrSet* s) { return R(s)->fill_paint.kind == PAINT_HOLLOW; }},
        // 8 hatch fill: kind 3 with a copy.
        {"hatch", Plain, Ptr(AT_HATCH_FILL, hatch), CH_ATTRS,
         [&](const AttrSet* s) { return R(s)->fill_paint.kind == PAINT_HATCH && R(s)->fill_paint.u.hatch != hatch; }},
        // 10 fill rule: 0x1 when changed and the fill is not hollow.
        {"fill rule, filled", FillSolid, Int(AT_FILL_RULE, 0), CH_REDRAW,
         [](const AttrSet* s) { return R(s)->fill_rule == 0; }},
        {"fill rule, hollow", Plain, Int(AT_FILL_RULE, 0), 0, [](const AttrSet* s) { return R(s)->fill_rule == 0; }},
        {"fill rule, same", FillSolid, Int(AT_FILL_RULE, 1), 0, nullptr},
        {"fill rule, locked", Locked(LK_FILLRULE, FillSolid), Int(AT_FILL_RULE, 0), 0,
         [](const AttrSet* s) { return R(s)->fill_rule == 1; }},
        // 11 line paint: 0x1.
        {"line paint", Plain, Ptr(AT_LINE_PAINT, &solid_red), CH_REDRAW,
         [](const AttrSet* s) { return clr_Equal(&R(s)->line_paint.u.color, &kRed); }},
        {"line paint, locked", Locked(LK_LINEFILL), Ptr(AT_LINE_PAINT, &solid_red), 0,
         [](const AttrSet* s) { return clr_Equal(&R(s)->line_paint.u.color, &kBlack); }},
        // 12 line kind: 0x10 to or from -1 with a width above 0.
        {"line kind off", Plain, Int(AT_LINE_KIND, PAINT_HOLLOW), CH_STROKE,
         [](const AttrSet* s) { return R(s)->line_paint.kind == PAINT_HOLLOW; }},
        {"line kind on", LineOff, Int(AT_LINE_KIND, PAINT_SOLID), CH_STROKE,
         [](const AttrSet* s) { return R(s)->line_paint.kind == PAINT_SOLID; }},
        {"line kind off, width 0", WidthZero, Int(AT_LINE_KIND, PAINT_HOLLOW), 0,
         [](const AttrSet* s) { return R(s)->line_paint.kind == PAINT_HOLLOW; }},
        // 13 line cap: 0x10 when changed, line on, width above 0.
        {"line cap", Plain, Int(AT_LINE_CAP, 1), CH_STROKE, [](const AttrSet* s) { return R(s)->line_cap == 1; }},
        {"line cap, line off", LineOff, Int(AT_LINE_CAP, 1), 0, [](const AttrSet* s) { return R(s)->line_cap == 1; }},
        {"line cap, width 0", WidthZero, Int(AT_LINE_CAP, 1), 0, [](const AttrSet* s) { return R(s)->line_cap == 1; }},
        {"line cap, locked", Locked(LK_LINECAP), Int(AT_LINE_CAP, 1), 0, [](const AttrSet* s) { return R(s)->line_cap == 0; }},
        // 14 line colour: 0x1 when the kind was not solid; the kind becomes solid.
        {"line colour on a solid line", Plain, Ptr(AT_LINE_COLOR, &kRed), 0,
         [](const AttrSet* s) { return clr_Equal(&R(s)->line_paint.u.color, &kRed); }},
        {"line colour on a hollow line", LineOff, Ptr(AT_LINE_COLOR, &kRed), CH_REDRAW,
         [](const AttrSet* s) { return R(s)->line_paint.kind == PAINT_SOLID && clr_Equal(&R(s)->line_paint.u.color, &kRed); }},
        {"line colour, kind locked", Locked(LK_LINEFILL, LineOff), Ptr(AT_LINE_COLOR, &kRed), CH_REDRAW,
         [](const AttrSet* s) { return R(s)->line_paint.kind == PAINT_HOLLOW; }},
        {"line colour, locked", Locked(LK_LINECOLOR), Ptr(AT_LINE_COLOR, &kRed), 0,
         [](const AttrSet* s) { return clr_Equal(&R(s)->line_paint.u.color, &kBlack); }},
        // 15 line join: as the cap.
        {"line join", Plain, Int(AT_LINE_JOIN, 2), CH_STROKE, [](const AttrSet* s) { return R(s)->line_join == 2; }},
        {"line join, miter limit locked", Locked(LK_MITERLIMIT), Int(AT_LINE_JOIN, 2), CH_STROKE,
         [](const AttrSet* s) { return R(s)->line_join == 2; }},
        // 16-18 dashes: 0x10 when changed and the line is on.
        {"dash", Plain, Ptr(AT_DASH, &dash), CH_STROKE, [](const AttrSet* s) { return R(s)->dash.vector != nullptr; }},
        {"dash, line off", LineOff, Ptr(AT_DASH, &dash), 0, [](const AttrSet* s) { return R(s)->dash.vector != nullptr; }},
        {"dash, locked", Locked(LK_LINEDASH), Ptr(AT_DASH, &dash), 0,
         [](const AttrSet* s) { return R(s)->dash.vector == nullptr; }},
        {"dash offset", Plain, Dbl(AT_DASH_OFFSET, 2.5), CH_STROKE, [](const AttrSet* s) { return R(s)->dash.offset == 2.5f; }},
        {"dash offset, locked", Locked(LK_LINEDASH), Dbl(AT_DASH_OFFSET, 2.5), 0,
         [](const AttrSet* s) { return R(s)->dash.offset == 0; }},
        {"dash vector", Plain, Ptr(AT_DASH_VECTOR, dash.vector), CH_STROKE,
         [&](const AttrSet* s) { return R(s)->dash.vector && R(s)->dash.vector != dash.vector; }},
        // 19 line width: 0x10 when changed and the line is on.
        {"line width", Plain, Dbl(AT_LINE_WIDTH, 4), CH_STROKE, [](const AttrSet* s) { return R(s)->line_width == 4; }},
        {"line width, same", Plain, Dbl(AT_LINE_WIDTH, 1), 0, nullptr},
        {"line width, line off", LineOff, Dbl(AT_LINE_WIDTH, 4), 0, [](const AttrSet* s) { return R(s)->line_width == 4; }},
        {"line width, locked", Locked(LK_LINEWIDTH), Dbl(AT_LINE_WIDTH, 4), 0,
         [](const AttrSet* s) { return R(s)->line_width == 1; }},
        // 20 miter limit: line on and width above 0.
        {"miter limit", Plain, Dbl(AT_MITER_LIMIT, 4), CH_STROKE, [](const AttrSet* s) { return R(s)->miter_limit == 4; }},
        {"miter limit, width 0", WidthZero, Dbl(AT_MITER_LIMIT, 4), 0,
         [](const AttrSet* s) { return R(s)->miter_limit == 4; }},
        {"miter limit, locked", Locked(LK_MITERLIMIT), Dbl(AT_MITER_LIMIT, 4), 0,
         [](const AttrSet* s) { return R(s)->miter_limit == 10; }},
        // 21 flatness: 0x1.
        {"flatness", Plain, Dbl(AT_FLATNESS, 2), CH_REDRAW, [](const AttrSet* s) { return R(s)->flatness == 2; }},
        {"flatness, locked", Locked(LK_FLATNESS), Dbl(AT_FLATNESS, 2), 0, [](const AttrSet* s) { return R(s)->flatness == 1; }},
        // 22, 24-26 locks: no change bits.
        {"lock word", Plain, Ptr(AT_LOCK_WORD, &lock_word), 0,
         [](const AttrSet* s) { return s->locks == (LK_FILL | LK_DELETE); }},
        {"lock on", Plain, Int(AT_LOCK_ON, LK_EDIT | LK_GROUP), 0,
         [](const AttrSet* s) { return s->locks == (LK_EDIT | LK_GROUP); }},
        {"lock off", Locked(LK_EDIT | LK_GROUP), Int(AT_LOCK_OFF, LK_EDIT), 0,
         [](const AttrSet* s) { return s->locks == LK_GROUP; }},
        {"lock toggle, one set", Locked(0x1), Int(AT_LOCK_TOGGLE, 0x3), 0, [](const AttrSet* s) { return s->locks == 0; }},
        {"lock toggle, none set", Plain, Int(AT_LOCK_TOGGLE, 0x3), 0, [](const AttrSet* s) { return s->locks == 0x3; }},
        // 27, 28 qualities: 0x1 when changed.
        {"scale quality", Plain, Int(AT_SCALE_QUALITY, 0x222), CH_REDRAW,
         [](const AttrSet* s) { return s->scale_quality == 0x222; }},
        {"scale quality, same", Plain, Int(AT_SCALE_QUALITY, 0x111), 0, nullptr},
        {"conversion quality", Plain, Int(AT_CONV_QUALITY, 2), CH_REDRAW,
         [](const AttrSet* s) { return s->conversion_quality == 2; }},
        // 29 shadow: on with a copy (0x10); null switches it off.
        {"shadow on", Plain, Ptr(AT_SHADOW, &shadow), CH_STROKE,
         [](const AttrSet* s) { return R(s)->shadow_on && R(s)->shadow.dx == 2 && R(s)->shadow.dy == 3; }},
        {"shadow, equal", ShadowOn, Ptr(AT_SHADOW, &shadow), 0, [](const AttrSet* s) { return R(s)->shadow_on != 0; }},
        {"shadow, other", ShadowOn, Ptr(AT_SHADOW, &other_shadow), CH_STROKE,
         [](const AttrSet* s) { return R(s)->shadow.dx == 4; }},
        {"shadow off", ShadowOn, Ptr(AT_SHADOW, nullptr), CH_STROKE, [](const AttrSet* s) { return R(s)->shadow_on == 0; }},
        {"shadow off, already off", Plain, Ptr(AT_SHADOW, nullptr), 0, [](const AttrSet* s) { return R(s)->shadow_on == 0; }},
        {"shadow, locked", Locked(LK_SHADOW), Ptr(AT_SHADOW, &shadow), 0, [](const AttrSet* s) { return R(s)->shadow_on == 0; }},
        // 30 shadow colour: 0x10 when it differs and the shadow is on.
        {"shadow colour, on", ShadowOn, Ptr(AT_SHADOW_COLOR, &kRed), CH_STROKE,
         [](const AttrSet* s) { return clr_Equal(&R(s)->shadow.color, &kRed); }},
        {"shadow colour, off", Plain, Ptr(AT_SHADOW_COLOR, &kRed), 0,
         [](const AttrSet* s) { return clr_Equal(&R(s)->shadow.color, &kRed); }},
        {"shadow colour, locked", Locked(LK_SHADOW, ShadowOn), Ptr(AT_SHADOW_COLOR, &kRed), 0,
         [](const AttrSet* s) { return clr_Equal(&R(s)->shadow.color, &kBlack); }},
        // 31 line-end flags: the low byte, 0x10 when stored.
        {"line-end flags", Plain, Int(AT_ARROW_FLAGS, 0x103), CH_STROKE,
         [](const AttrSet* s) { return R(s)->arrow_flags == 0x3; }},
        {"line-end flags, same byte", [](AttrSet* s) { R(s)->arrow_flags = 0x3; }, Int(AT_ARROW_FLAGS, 0x3), 0, nullptr},
        // 32 line-end shape: 0x10.
        {"line-end shape", Plain, Ptr(AT_ARROW_PATH, shape), CH_STROKE,
         [](const AttrSet* s) { return R(s)->arrow_path != nullptr; }},
        // 33 area flag: 0x20, set and cleared.
        {"area on", Plain, Int(AT_AREA, 1), CH_ATTRS, [](const AttrSet* s) { return (s->set_flags & 0x1) != 0; }},
        {"area off", [](AttrSet* s) { s->set_flags |= 0x1; }, Int(AT_AREA, 0), CH_ATTRS,
         [](const AttrSet* s) { return (s->set_flags & 0x1) == 0; }},
        // Ids outside the table change nothing.
        {"id 40", Plain, Int(40, 1), 0, nullptr},
        {"id 0", Plain, Int(0, 1), 0, nullptr},
    };
    for (const Row& r : rows) {
        AttrSet* s = ob_AttrSetNew(nullptr);
        ASSERT_NE(s, nullptr);
        r.prep(s);
        AttrSet* before = ob_AttrSetNewCopy(s, nullptr);
        ASSERT_NE(before, nullptr);
        EXPECT_EQ(ob_AttrSetApplyOne(s, &r.item), r.bits) << r.what;
        if (r.after) EXPECT_TRUE(r.after(s)) << r.what;
        else EXPECT_TRUE(ob_AttrSetEqual(s, before)) << r.what << ": the set changed";
        // The locks hold: a locked row leaves the set as it was.
        ob_AttrSetFree(before);
        ob_AttrSetFree(s);
    }
    // The set's own render attributes given back to it are copied again
    // and report the change like any other record.
    {
        AttrSet* own = ob_AttrSetNew(nullptr);
        R(own)->line_width = 4;
        AttrItem again = Ptr(AT_RENDER, R(own));
        EXPECT_EQ(ob_AttrSetApplyOne(own, &again), CH_ATTRS);
        EXPECT_EQ(R(own)->line_width, 4);
        ob_AttrSetFree(own);
    }
    // A list applies every item and ORs their bits; id 40 is skipped.
    AttrSet* s = ob_AttrSetNew(nullptr);
    AttrItem list[] = {Int(40, 0), Dbl(AT_LINE_WIDTH, 5), Int(AT_FLATNESS, 0), Int(AT_END, 0)};
    list[2] = Dbl(AT_FLATNESS, 3);
    EXPECT_EQ(ob_AttrSetApplyList(s, list), CH_STROKE | CH_REDRAW);
    EXPECT_EQ(R(s)->line_width, 5);
    EXPECT_EQ(R(s)->flatness, 3);
    ob_AttrSetFree(s);
    ob_AttrSetFree(wide);
    path_Free(shape);
    rdr_GradientFree(grad);
    rdr_HatchFree(hatch);
    rdr_DashClear(&dash);
}
