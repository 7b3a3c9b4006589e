// The graphics operators: state, paths, matrices and colours by tables of
// programs and stacks; painting captured as path drawing objects with
// their render attributes under the capture's base transform.
#include <cmath>
#include <sstream>

#include "core/ll2.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "ps_test.h"

namespace {
// The stack is the text of the operands left when the run ends, bottom first. For a failing
// program it includes the operands the refused operator left in place, and the error is 0 when the
// run ends normally.
struct Case {
    const char* program;
    const char* stack;
    int error;
};

// The graphics state is reset before each row, so a width or matrix set by one program cannot
// change the result of the next. A failed row does not stop the table.
void check_table(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        ps_GraphicsReset();
        PsRun r = ps_TestRun(cases[i].program);
        EXPECT_EQ(r.stack, cases[i].stack) << "program: " << cases[i].program;
        EXPECT_EQ(r.error, cases[i].error) << "program: " << cases[i].program;
    }
}
// This works only on a true array: a pointer parameter would give the size of the pointer and a
// wrong count.
#define CHECK_TABLE(t) check_table(t, sizeof t / sizeof t[0])

// The flag is set only after success, so a failed start is tried again by the next capture.
// ASSERT_EQ returns from this function alone, which is why it must return void; the caller carries
// on.
void drawing_init() {
    static bool done = false;
    if (!done) {
        ASSERT_EQ(dr_Init(), 0);
        done = true;
    }
}

// Tiny values become plain zero first, since rounding -0.0004 would otherwise print "-0". The rest
// are rounded to three places without trailing zeros, so 5.5228 prints as "5.523" and 10 as "10".
std::string num(float v) {
    if (std::fabs(v) < 0.0005f) v = 0;
    std::ostringstream o;
    o << std::round(v * 1000) / 1000;
    return o.str();
}

// One line per captured object: the paint mode, the attributes and the
// path ("M x,y L x,y C x,y x,y x,y Z x,y").
std::string describe(DrawObject* o) {
    std::ostringstream s;
    const RenderAttrs* ra = o->attrs->render_attrs;
    auto colour = [](const Paint& p) {
        if (p.kind == PAINT_HOLLOW) return std::string("hollow");
        std::ostringstream c;
        // Bytes 1 to 3 are printed as red, green and blue; byte 0 is left out of the description.
        c << "rgb(" << int(p.u.color.c.bytes[1]) << "," << int(p.u.color.c.bytes[2]) << ","
          << int(p.u.color.c.bytes[3]) << ")";
        return c.str();
    };
    s << "line " << colour(ra->line_paint) << " fill " << colour(ra->fill_paint) << " rule " << ra->fill_rule
      << " width " << num(ra->line_width) << " cap " << ra->line_cap << " join " << ra->line_join
      << " dash " << (ra->dash.vector ? "yes" : "no") << ":";
    // The cast holds only for path objects, which is what a capture yields.
    const PathRecord* path = static_cast<PathKindData*>(o->kind_data)->path;
    for (uint32_t i = 0; i < path->length; ++i) {
        const PathElement& e = path->elements[i];
        const char* k = e.type == 1 ? " M" : e.type == 2 ? " L" : e.type == 3 ? " C" : " Z";
        s << k;
        if (e.type == 3) s << " " << num(e.x1) << "," << num(e.y1) << " " << num(e.x2) << "," << num(e.y2);
        // Every element prints its end point, including a close, which shows the start of its
        // subpath: "Z 0,0".
        s << " " << num(e.x) << "," << num(e.y);
    }
    return s.str();
}

// Runs one program under the given base transform and returns a description of each painted object
// in painting order. A run that ends in an error still returns the objects captured before it, and
// the caller sees the error only through the optional run argument.
std::vector<std::string> capture(const std::string& program, const float base[6], PsRun* run = nullptr) {
    drawing_init();
    ps_GraphicsReset();
    ps_BeginShapeCapture(base);
    PsRun r = ps_TestRun(program);
    if (run) *run = r;
    // The list is taken before the capture is forgotten; from here this function owns both the
    // list and its objects.
    Ll2List* list = ps_CapturedShapes();
    ps_ForgetCapture();
    std::vector<std::string> out;
    // A null list counts as an empty one. Each object is described before it is destroyed, while
    // the node stays valid for the step to the next.
    for (Ll2Node* n = list ? list->head : nullptr; n; n = n->next) {
        out.push_back(describe(static_cast<DrawObject*>(n->data)));
        ob_Destroy(static_cast<DrawObject*>(n->data));
    }
    // The objects are already gone, so no callbacks are passed and only the list itself is
    // released.
    if (list) ll2_destroy(list, nullptr, nullptr);
    return out;
}

const float kIdentity[6] = {1, 0, 0, 1, 0, 0};
}  // namespace

TEST(PsGState, LineAttributesAndSaveRestore) {
    const Case cases[] = {
        {"2 setlinejoin currentlinejoin 0 setlinecap currentlinecap", "2 0", 0},
        {"3 setlinejoin", "3", PSERR_TYPECHECK},
        {"-1 setlinecap", "-1", PSERR_TYPECHECK},
        {"1.7 setlinecap currentlinecap", "1", 0},
        {"1.5 setflat currentflat 1.25 setflat currentflat", "2 1", 0},
        {"3 setlinewidth currentlinewidth", "3.000000", 0},
        {"gsave 5 setlinewidth grestore currentlinewidth", "1.000000", 0},
        {"gsave 5 setlinewidth gsave 7 setlinewidth grestoreall currentlinewidth grestore", "1.000000", 0},
        {"10 20 moveto currentpoint", "10.000000 20.000000", 0},
        {"[3 2] 1 setdash [] 0 setdash", "", 0},
        {"[3 (x)] 1 setdash", "[3 (x)] 1", PSERR_TYPECHECK},
        {"5 setdash", "5", PSERR_STACKUNDERFLOW},
        {"4 setmiterlimit currentmiterlimit", "4.000000", 0},
        {"grestore grestore 1", "1", 0},
    };
    CHECK_TABLE(cases);
}

// A refused operator leaves its operands on the stack. Some bad values are accepted at first and
// refused at their use: "0 0 scale" passes and itransform then fails, and "1 0 div" leaves inf,
// which lineto rejects. An error caught by `stopped` leaves the run's own error at 0.
TEST(PsGState, RefusedValuesComeBackAsErrors) {
    const Case cases[] = {
        {"-1 setlinewidth", "-1", PSERR_RANGECHECK},
        {"-1 setflat", "-1", PSERR_RANGECHECK},
        {"0.5 setmiterlimit", "0.500000", PSERR_RANGECHECK},
        {"[-1 2] 0 setdash", "[-1 2] 0", PSERR_RANGECHECK},
        {"[0 0] 0 setdash", "[0 0] 0", PSERR_RANGECHECK},
        {"currentpoint", "", PSERR_NOCURRENTPOINT},
        {"1 1 lineto", "1 1", PSERR_NOCURRENTPOINT},
        {"1 1 rlineto", "1 1", PSERR_NOCURRENTPOINT},
        {"1 1 rmoveto", "1 1", PSERR_NOCURRENTPOINT},
        {"1 2 3 4 5 6 curveto", "1 2 3 4 5 6", PSERR_NOCURRENTPOINT},
        {"1 2 3 4 5 arct", "1 2 3 4 5", PSERR_NOCURRENTPOINT},
        {"0 0 -5 0 90 arc", "0 0 -5 0 90", PSERR_RANGECHECK},
        {"0 0 moveto 1 1 2 2 -1 arcto", "1 1 2 2 -1", PSERR_RANGECHECK},
        {"{ currentpoint } stopped { 1 } stopped", "true 1 false", 0},
        {"0 0 scale 1 1 itransform", "1 1", PSERR_UNDEFINEDRESULT},
        {"0 0 moveto 1 0 div 1 lineto", "inf 1", PSERR_UNDEFINEDRESULT},
    };
    CHECK_TABLE(cases);
}

// New transforms apply before the existing ones, so after "2 3 scale" a move by 10 10 lands at 20
// 30. The arcto row rounds the top value and rolls it to the bottom four times, which restores the
// order: the corner at 10 0 with radius 5 touches the lines at 5 0 and 10 5.
TEST(PsMatrix, PathAndMatrixOperators) {
    const Case cases[] = {
        {"matrix currentmatrix", "[1.000000 0.000000 0.000000 1.000000 0.000000 0.000000]", 0},
        {"[1 0 0 1 5 5] setmatrix 0 0 transform", "5.000000 5.000000", 0},
        {"[1 2 3] setmatrix", "[1 2 3]", PSERR_TYPECHECK},
        {"[1 0 0 1 0 (x)] concat", "[1 0 0 1 0 (x)]", PSERR_TYPECHECK},
        {"2 scale", "2", PSERR_STACKUNDERFLOW},
        {"[(a) (b) 1 2 3 4] identmatrix", "[1.000000 0.000000 0.000000 1.000000 0.000000 0.000000]", 0},
        {"2 3 scale 10 10 translate 0 0 transform", "20.000000 30.000000", 0},
        {"90 rotate 1 0 transform exch round exch round", "0.000000 1.000000", 0},
        {"2 2 scale 10 10 itransform", "5.000000 5.000000", 0},
        {"0 0 moveto 10 0 10 10 5 arcto 4 { round cvi 4 1 roll } repeat", "5 0 10 5", 0},
        {"10 20 moveto 5 5 rmoveto currentpoint", "15.000000 25.000000", 0},
        {"[1 0 0 1 0 0] cvx setmatrix 1 2 transform", "1.000000 2.000000", 0},
        {"3 3 translate initmatrix 0 0 transform", "0.000000 0.000000", 0},
    };
    CHECK_TABLE(cases);
}

// The readings fit components stored in 16 bits: 0.5 comes back as 32767/65535 = 0.499992. The
// value 2 comes back as 65534/65535 = 0.999985, the low 16 bits of 131070. Pure red reads as grey
// 0.3, its weight in the grey sum.
TEST(PsColour, SettersAndReaders) {
    const Case cases[] = {
        {"1 0 0 setrgbcolor currentrgbcolor", "1.000000 0.000000 0.000000", 0},
        {"1 setgray currentgray 0 setgray currentgray", "1.000000 0.000000", 0},
        {"0.5 setgray currentrgbcolor", "0.499992 0.499992 0.499992", 0},
        {"1 0 0 setrgbcolor currentgray", "0.300000", 0},
        {"2 0 0 setrgbcolor currentrgbcolor pop pop", "0.999985", 0},
        {"setgray", "", PSERR_STACKUNDERFLOW},
        {"(red) setgray", "(red)", PSERR_TYPECHECK},
        {"0 1 setrgbcolor", "0 1", PSERR_STACKUNDERFLOW},
        {"0 0 1 setrgbcolor currenthsbcolor", "0.666667 1.000000 1.000000", 0},
    };
    CHECK_TABLE(cases);
}

// Points are transformed when they are added, but the width when the path is painted: a scale by 2
// just before stroke leaves the line ending at 10,0 and doubles its width. Painting also uses up
// the path, so a second fill adds no object.
TEST(PsCapture, PaintedPathsBecomeDrawingObjects) {
    // Under uneven scaling the width is multiplied by the square root of the determinant: "2 8
    // scale" gives the square root of 16, so width 1 becomes 4, and the rotation does not alter
    // it. A quarter arc of radius 10 has its control points 5.523 from its ends.
    struct Cap {
        const char* program;
        std::vector<std::string> objects;
    } cases[] = {
        {"1 0 0 setrgbcolor 0 0 moveto 10 0 lineto 10 10 lineto closepath fill",
         {"line hollow fill rgb(255,0,0) rule 0 width 1 cap 0 join 0 dash no: M 0,0 L 10,0 L 10,10 Z 0,0"}},
        {"0 0 moveto 10 0 lineto 10 10 lineto closepath eofill",
         {"line hollow fill rgb(0,0,0) rule 1 width 1 cap 0 join 0 dash no: M 0,0 L 10,0 L 10,10 Z 0,0"}},
        {"2 setlinewidth 1 setlinecap 2 setlinejoin [4 2] 0 setdash 0 0 moveto 5 5 lineto stroke",
         {"line rgb(0,0,0) fill hollow rule 1 width 2 cap 1 join 2 dash no: M 0,0 L 5,5"}},
        // Widths as the page sees them: scaled by the current matrix.
        {"2 2 scale 1 setlinewidth 0 0 moveto 5 0 lineto stroke",
         {"line rgb(0,0,0) fill hollow rule 1 width 2 cap 0 join 0 dash no: M 0,0 L 10,0"}},
        {"0.05 0.05 scale 10 setlinewidth 0 0 moveto 100 0 lineto stroke",
         {"line rgb(0,0,0) fill hollow rule 1 width 0.5 cap 0 join 0 dash no: M 0,0 L 5,0"}},
        {"2 8 scale 90 rotate 0 0 moveto 1 0 lineto stroke",
         {"line rgb(0,0,0) fill hollow rule 1 width 4 cap 0 join 0 dash no: M 0,0 L 0,8"}},
        {"0 0 moveto 10 0 lineto fill fill", {"line hollow fill rgb(0,0,0) rule 0 width 1 cap 0 join 0 dash no: M 0,0 L 10,0"}},
        {"fill stroke", {}},
        {"0 0 moveto 1 1 moveto 5 5 lineto stroke",
         {"line rgb(0,0,0) fill hollow rule 1 width 1 cap 0 join 0 dash no: M 1,1 L 5,5"}},
        {"0 0 moveto 10 0 lineto 2 2 scale stroke",
         {"line rgb(0,0,0) fill hollow rule 1 width 2 cap 0 join 0 dash no: M 0,0 L 10,0"}},
        {"0.5 setgray 0 0 10 0 90 arc stroke",
         {"line rgb(127,127,127) fill hollow rule 1 width 1 cap 0 join 0 dash no: M 10,0 C 10,5.523 5.523,10 0,10"}},
        {"0 0 moveto 10 10 rlineto 5 0 rlineto 1 2 3 4 5 6 rcurveto newpath 1 1 moveto 2 2 lineto stroke",
         {"line rgb(0,0,0) fill hollow rule 1 width 1 cap 0 join 0 dash no: M 1,1 L 2,2"}},
        {"0 0 moveto 1 1 lineto closepath 3 3 lineto stroke",
         {"line rgb(0,0,0) fill hollow rule 1 width 1 cap 0 join 0 dash no: M 0,0 L 1,1 Z 0,0 M 0,0 L 3,3"}},
        // A move that starts nothing is not kept (the pen position after
        // shown text); moves alone mark nothing; a point closed on itself
        // is stroked (a dot with round caps).
        {"0 0 moveto 10 0 lineto 20 0 moveto fill",
         {"line hollow fill rgb(0,0,0) rule 0 width 1 cap 0 join 0 dash no: M 0,0 L 10,0"}},
        {"5 5 moveto fill 5 5 moveto stroke 1 1 moveto 2 2 moveto eofill", {}},
        {"1 setlinecap 5 5 moveto closepath stroke",
         {"line rgb(0,0,0) fill hollow rule 1 width 1 cap 1 join 0 dash no: M 5,5 Z 5,5"}},
        {"gsave 0 0 moveto 1 0 lineto stroke grestore 0 1 0 setrgbcolor 0 0 moveto 0 1 lineto fill",
         {"line rgb(0,0,0) fill hollow rule 1 width 1 cap 0 join 0 dash no: M 0,0 L 1,0",
          "line hollow fill rgb(0,255,0) rule 0 width 1 cap 0 join 0 dash no: M 0,0 L 0,1"}},
        // grestore brings back the path of its gsave whatever was built in
        // between (a longer path, or one left unpainted).
        {"0 0 moveto 5 0 lineto gsave newpath 0 0 moveto 1 1 lineto 2 2 lineto 3 3 lineto 4 4 lineto stroke "
         "grestore 7 0 lineto stroke gsave 0 0 moveto 9 9 lineto grestore 1 1 moveto 2 1 lineto stroke",
         {"line rgb(0,0,0) fill hollow rule 1 width 1 cap 0 join 0 dash no: M 0,0 L 1,1 L 2,2 L 3,3 L 4,4",
          "line rgb(0,0,0) fill hollow rule 1 width 1 cap 0 join 0 dash no: M 0,0 L 5,0 L 7,0",
          "line rgb(0,0,0) fill hollow rule 1 width 1 cap 0 join 0 dash no: M 1,1 L 2,1"}},
        // Strokes cut by the clip in turn: each keeps only its own pieces.
        {"0 0 moveto 10 0 lineto 10 10 lineto 0 10 lineto closepath clip newpath 0 0 moveto 20 20 lineto 30 0 lineto 40 20 lineto stroke 2 5 moveto 20 5 lineto stroke "
         "3 -5 moveto 3 20 lineto stroke",
         {"line rgb(0,0,0) fill hollow rule 1 width 1 cap 0 join 0 dash no: M 0,0 L 10,10",
          "line rgb(0,0,0) fill hollow rule 1 width 1 cap 0 join 0 dash no: M 2,5 L 10,5",
          "line rgb(0,0,0) fill hollow rule 1 width 1 cap 0 join 0 dash no: M 3,0 L 3,10"}},
    };
    for (const Cap& c : cases) {
        // Whole lists are compared, so the number and order of objects matter as well as their
        // text, and an empty list means that nothing was painted. The identity base keeps the
        // expected points in the program's own device space.
        EXPECT_EQ(capture(c.program, kIdentity), c.objects) << c.program;
    }
}

TEST(PsCapture, BaseTransformAndArcs) {
    // This base maps y to 100 - y, so 20 becomes 80 and 40 becomes 60, while x is unchanged.
    const float flip[6] = {1, 0, 0, -1, 0, 100};
    auto objs = capture("10 20 moveto 30 40 lineto stroke", flip);
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_NE(objs[0].find("M 10,80 L 30,60"), std::string::npos) << objs[0];
    // Before any capture began, the base transform is all zeros.
    const float zero[6] = {0, 0, 0, 0, 0, 0};
    // An all-zero base sends every point to the origin, yet the stroke must still produce one
    // object and no error.
    objs = capture("10 20 moveto 30 40 lineto stroke", zero);
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_NE(objs[0].find("M 0,0 L 0,0"), std::string::npos) << objs[0];
    // Full circles in both directions, quarter circles clockwise.
    struct Arc {
        // An arc is expected to use one curve for each quarter turn. Clockwise from 0 to 90
        // degrees covers 270 degrees and so takes three, and equal start and end angles draw the
        // full circle with four.
        const char* program;
        int curves;
    } arcs[] = {
        {"0 0 10 0 360 arc stroke", 4},
        {"0 0 10 90 90 arc stroke", 4},
        {"0 0 10 90 0 arcn stroke", 1},
        {"0 0 10 0 90 arcn stroke", 3},
        {"0 0 moveto 10 0 10 10 5 arct stroke", 1},
    };
    for (const Arc& a : arcs) {
        objs = capture(a.program, kIdentity);
        ASSERT_EQ(objs.size(), 1u) << a.program;
        size_t n = 0;
        // Only curve elements put a capital C between spaces, since the attribute words are in
        // lower case, so each match is one curve.
        for (size_t pos = objs[0].find(" C "); pos != std::string::npos; pos = objs[0].find(" C ", pos + 1)) ++n;
        EXPECT_EQ(n, size_t(a.curves)) << a.program << " " << objs[0];
    }
    PsRun r;
    // A lone moveto with no painting operator must leave nothing captured.
    objs = capture("0 0 moveto", kIdentity, &r);
    EXPECT_TRUE(objs.empty());
}

TEST(PsCapture, TooManyShapesEndTheRun) {
    ps_TestSystem();   // sets the default limits once
    // The copy is taken after the call above, so the restore at the end brings back the real
    // defaults and not the values from before they were set.
    PsLimits keep = ps_limits;
    ps_limits.shapes = 500;
    PsRun r;
    // The loop has no exit of its own, so the shape limit has to end it. The 500 strokes accepted
    // before the error stay in the list.
    auto objs = capture("{ 0 0 moveto 1 1 lineto stroke } loop", kIdentity, &r);
    EXPECT_EQ(r.error, PSERR_LIMITCHECK);
    EXPECT_EQ(objs.size(), 500u);
    // The shape limit is raised out of the way so that only the element limit can be met: one
    // moveto and 2000 line segments are far more than 1000 elements. The oversized path must leave
    // no partial object.
    ps_limits.shapes = 1000000;
    ps_limits.captured_elements = 1000;
    objs = capture("0 0 moveto 2000 { 1 1 rlineto } repeat stroke", kIdentity, &r);
    EXPECT_EQ(r.error, PSERR_LIMITCHECK);
    EXPECT_TRUE(objs.empty());
    // The limits are shared by all tests in the process, so they are put back for whichever runs
    // next.
    ps_limits = keep;
}
