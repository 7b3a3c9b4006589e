// Every function of the formula language and every operator, as tables of
// formulas and the values they give on one shared sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include "sheet_fixture.h"

namespace {

// A1..C1: 1 5 9; A2..C2: 10 50 90; A3 "x", B3 =1/0, C3 3;
// D1..D2: -100 110; E1..E3: -100 "t" 121; F1..F2: 2 4;
// G1..G3: "apple" "banana" "cherry"; I1..I2: -100 -50; J1..J3: 1 "x" =1/0;
// K1..O1: 9 7 5 3 1; K2..N2 and K3..K6: 9 7 7 5.
struct Shared : Sheet {
    // A1:C2 serves as a lookup table: the keys 1 5 9 ascend and each cell below holds ten times
    // its key. The K to O cells descend, some with a repeated 7 to show which of two equal cells
    // is found. Changing a value here shifts the expected results of several tables.
    Shared() {
        const char* cells[][2] = {
            {"A1", "1"}, {"B1", "5"}, {"C1", "9"}, {"A2", "10"}, {"B2", "50"}, {"C2", "90"},
            {"A3", "x"}, {"B3", "=1/0"}, {"C3", "3"}, {"D1", "-100"}, {"D2", "110"},
            {"E1", "-100"}, {"E2", "t"}, {"E3", "121"}, {"F1", "2"}, {"F2", "4"},
            {"G1", "apple"}, {"G2", "banana"}, {"G3", "cherry"}, {"I1", "-100"}, {"I2", "-50"},
            {"J1", "1"}, {"J2", "x"}, {"J3", "=1/0"},
            {"K1", "9"}, {"L1", "7"}, {"M1", "5"}, {"N1", "3"}, {"O1", "1"},
            {"K2", "9"}, {"L2", "7"}, {"M2", "7"}, {"N2", "5"},
            {"K3", "9"}, {"K4", "7"}, {"K5", "7"}, {"K6", "5"},
        };
        // EXPECT rather than ASSERT, because ASSERT expands to a return statement that a
        // constructor cannot hold.
        for (auto& c : cells) EXPECT_TRUE(put(c[0], c[1])) << c[0];
        // B3 and J3 are formulas whose #DIV/0! the cases read, so they must be computed before the
        // first evaluation.
        recalc();
    }
};

// want is the printed form of a result. Text values are printed with their quotes, which keeps the
// text "1" apart from the number 1.
struct Case {
    const char* formula;
    const char* want;
};

// Formulas are evaluated at the fixture's default cell, column 26 and row 1000, as the ROW() and
// COLUMN() cases show. R[-1]C therefore means Z999, an empty cell. A row that fails prints its
// formula and the remaining rows still run.
void run(const Case* cases, size_t n) {
    Shared s;
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(s.eval(cases[i].formula), cases[i].want) << cases[i].formula;
}

// For results that a float cannot be relied on to print as one exact text, such as roots, angles
// and interest rates.
struct Near {
    const char* formula;
    double want;
};

void run_near(const Near* cases, size_t n) {
    Shared s;
    for (size_t i = 0; i < n; ++i) {
        double got = s.number(cases[i].formula);
        // The tolerance is relative above 1 and absolute below it: 1e-5 for a want of 0, but about
        // 2.95e33 for FACT(34), where a fixed 1e-5 would be far finer than a float can hold.
        EXPECT_NEAR(got, cases[i].want, 1e-5 * std::max(1.0, std::fabs(cases[i].want))) << cases[i].formula;
    }
}

TEST(Operators, Table) {
    // The sign binds tighter than the power, so -2^2 is (-2)^2 = 4, and powers group from the
    // right: 2^(3^2) = 512. Arithmetic on an error operand gives #VALUE!, so 1/0+1 loses its
    // #DIV/0!. Across kinds, numbers sort below texts and texts below booleans; texts compare by
    // character code, which puts "a" after "B".
    static const Case cases[] = {
        {"1+2*3", "7"}, {"2^3^2", "512"}, {"-2^2", "4"}, {"50%", "0.5"}, {"7-2-1", "4"},
        {"1/0", "#DIV/0!"}, {"1/0+1", "#VALUE!"},
        {"0^2", "0"}, {"0^0", "#NUM!"}, {"0^-1", "#NUM!"}, {"(-8)^0.5", "#NUM!"},
        {"\"a\"&\"b\"", "\"ab\""}, {"\"a\"&1", "#VALUE!"}, {"1+\"1\"", "#VALUE!"},
        {"\"a\"<1", "FALSE"}, {"1<\"a\"", "TRUE"}, {"TRUE>\"zzz\"", "TRUE"}, {"\"a\"<\"B\"", "FALSE"},
        {"#N/A=#N/A", "FALSE"}, {"1=1", "TRUE"}, {"1<>1", "FALSE"}, {"2>=2", "TRUE"}, {"2<=1", "FALSE"},
        {"A1+B1", "6"}, {"Z999", "0"}, {"R[-1]C", "0"}, {"$A$1*C1", "9"}, {"1e30*1e30", "#NUM!"},
    };
    run(cases, std::size(cases));
}

// Both sides equal, for every comparison and every kind of value: equal
// numbers, texts and booleans are neither less nor greater than each other;
// two errors are never equal and, being unordered, compare as neither
// greater nor equal, so "<", "<=" and "<>" hold between them.
TEST(Operators, EqualSidesOfEveryComparison) {
    struct Side {
        const char* operand;
        const char* want[6];  // =, <>, <, <=, >, >=
    };
    // The order is shared with Side::want: index i picks both the operator and its expected
    // result, so the two must change together.
    static const char* ops[] = {"=", "<>", "<", "<=", ">", ">="};
    static const Side sides[] = {
        {"2", {"TRUE", "FALSE", "FALSE", "TRUE", "FALSE", "TRUE"}},
        {"0.5", {"TRUE", "FALSE", "FALSE", "TRUE", "FALSE", "TRUE"}},
        {"-3", {"TRUE", "FALSE", "FALSE", "TRUE", "FALSE", "TRUE"}},
        {"A1", {"TRUE", "FALSE", "FALSE", "TRUE", "FALSE", "TRUE"}},
        {"Z99", {"TRUE", "FALSE", "FALSE", "TRUE", "FALSE", "TRUE"}},
        {"\"a\"", {"TRUE", "FALSE", "FALSE", "TRUE", "FALSE", "TRUE"}},
        {"\"\"", {"TRUE", "FALSE", "FALSE", "TRUE", "FALSE", "TRUE"}},
        {"G2", {"TRUE", "FALSE", "FALSE", "TRUE", "FALSE", "TRUE"}},
        {"TRUE", {"TRUE", "FALSE", "FALSE", "TRUE", "FALSE", "TRUE"}},
        {"FALSE", {"TRUE", "FALSE", "FALSE", "TRUE", "FALSE", "TRUE"}},
        {"#N/A", {"FALSE", "TRUE", "TRUE", "TRUE", "FALSE", "FALSE"}},
        {"B3", {"FALSE", "TRUE", "TRUE", "TRUE", "FALSE", "FALSE"}},
    };
    Shared s;
    for (const Side& side : sides)
        for (int i = 0; i < 6; ++i) {
            // The operand stands on both sides, for example A1<=A1. For B3 this compares the
            // stored #DIV/0! with itself.
            std::string f = std::string(side.operand) + ops[i] + side.operand;
            EXPECT_EQ(s.eval(f.c_str()), side.want[i]) << f;
        }
    // And one step apart, both ways, so the direction of each is shown too.
    static const Case apart[] = {
        {"1<2", "TRUE"}, {"2<1", "FALSE"}, {"1<=2", "TRUE"}, {"2<=1", "FALSE"}, {"1>2", "FALSE"}, {"2>1", "TRUE"},
        {"1>=2", "FALSE"}, {"2>=1", "TRUE"}, {"\"a\"<\"b\"", "TRUE"}, {"\"b\"<=\"a\"", "FALSE"},
        {"FALSE<TRUE", "TRUE"}, {"TRUE<=FALSE", "FALSE"}, {"1<=\"a\"", "TRUE"}, {"\"a\"<=TRUE", "TRUE"},
    };
    run(apart, std::size(apart));
}

TEST(Operators, ReferencesOutsideTheSheetAreErrors) {
    // The numbers after the formula are its column and row. An empty sheet is enough, since the
    // targets, row 0, column 0 and row 1025, lie outside it whatever the cells hold.
    Sheet s;
    EXPECT_EQ(s.eval("R[-1]C", 1, 1), "#REF!");
    EXPECT_EQ(s.eval("RC[-1]", 1, 1), "#REF!");
    EXPECT_EQ(s.eval("R[1]C", 1, 1024), "#REF!");
}

TEST(Operators, RangesIntersectWithTheFormulasCell) {
    Sheet s;
    for (int r = 1; r <= 5; ++r) s.put(2, r, std::to_string(r * 10).c_str());
    // This second loop overwrites B2, which becomes 2 instead of 20. The cells read below, B3 and
    // C2, are not affected by the overlap.
    for (int c = 1; c <= 5; ++c) s.put(c, 2, std::to_string(c).c_str());
    // A range used as a single value yields its cell in the formula's own row or column. From row
    // 3, B1:B5 gives B3 = 30; row 9 does not cross it, hence #REF!; from column 3, A2:E2 gives C2
    // = 3.
    EXPECT_EQ(s.eval("B1:B5", 3, 3), "30");
    EXPECT_EQ(s.eval("B1:B5", 3, 9), "#REF!");
    EXPECT_EQ(s.eval("A2:E2", 3, 7), "3");
}

TEST(Functions, Mathematics) {
    // INT rounds down and TRUNC towards zero. ROUND takes halves away from zero, and negative
    // digits round left of the point: 1250 at -2 becomes 1300. MOD(-7,3) is 1, the remainder of 7
    // by 3 with the divisor's sign, not the 2 that a floored quotient would leave. FACT drops the
    // fraction first, so 3.9 gives 3! = 6, and 35! is past the largest float.
    static const Case cases[] = {
        {"ABS(-3)", "3"}, {"INT(-2.5)", "-3"}, {"TRUNC(-2.5)", "-2"}, {"SIGN(-4)", "-1"}, {"SIGN(0)", "0"},
        {"SQRT(16)", "4"}, {"SQRT(-1)", "#VALUE!"}, {"SQRT(\"4\")", "#VALUE!"}, {"EXP(0)", "1"},
        {"LN(0)", "#VALUE!"}, {"LOG10(1000)", "3"}, {"LOG(8,2)", "3"}, {"LOG(8,1)", "#VALUE!"},
        {"LOG(100)", "2"}, {"ASIN(2)", "#NUM!"}, {"ACOS(1)", "0"}, {"ACOS(-1.5)", "#NUM!"},
        {"ATAN2(0,0)", "#DIV/0!"}, {"FACT(3.9)", "6"}, {"FACT(-1)", "#VALUE!"}, {"FACT(0)", "1"},
        {"FACT(1)", "1"}, {"FACT(35)", "#NUM!"}, {"FACT(1000000)", "#NUM!"},
        {"MOD(-7,3)", "1"}, {"MOD(7,-3)", "-1"}, {"MOD(1,0)", "#VALUE!"},
        {"ROUND(2.5,0)", "3"}, {"ROUND(-2.5,0)", "-3"}, {"ROUND(1250,-2)", "1300"}, {"ROUND(2.4,0)", "2"},
        {"SUM(1,2)", "3"},
    };
    run(cases, std::size(cases));
    static const Near near[] = {
        {"PI()", 3.14159265}, {"2^0.5", 1.41421356}, {"ATAN2(1,1)", 0.78539816}, {"ATAN(1)", 0.78539816},
        {"SIN(PI()/2)", 1}, {"COS(0)", 1}, {"TAN(0)", 0}, {"FACT(34)", 2.9523279e38},
        {"ROUND(1234.5678,2)", 1234.57}, {"ASIN(1)", 1.5707963}, {"EXP(1)", 2.7182818},
    };
    run_near(near, std::size(near));
}

TEST(Functions, LogicAndInformation) {
    // Numbers are no truth values here. AND and OR pass over them, which leaves AND(1,0) at TRUE
    // and OR(1) at FALSE, while IF and NOT answer #VALUE!. IF without a third argument gives
    // FALSE. A single reference such as A1 is taken as its value, so ISREF accepts just the range.
    // CHOOSE wants a whole index within its list.
    static const Case cases[] = {
        {"AND(1,0)", "TRUE"}, {"AND(TRUE,FALSE)", "FALSE"}, {"AND(TRUE,TRUE)", "TRUE"},
        {"OR(FALSE,TRUE)", "TRUE"}, {"OR(1)", "FALSE"}, {"NOT(TRUE)", "FALSE"}, {"NOT(1)", "#VALUE!"},
        {"IF(TRUE,1)", "1"}, {"IF(FALSE,1)", "FALSE"}, {"IF(1,2,3)", "#VALUE!"}, {"IF(FALSE,1/0,2)", "2"},
        {"IF(A1<B1,\"less\",\"more\")", "\"less\""},
        {"CHOOSE(2,\"a\",\"b\",\"c\")", "\"b\""}, {"CHOOSE(1.5,1,2)", "#VALUE!"}, {"CHOOSE(4,1,2)", "#VALUE!"},
        {"TRUE()", "TRUE"}, {"FALSE()", "FALSE"},
        {"ISNUMBER(1)", "TRUE"}, {"ISNUMBER(A3)", "FALSE"}, {"ISTEXT(\"a\")", "TRUE"}, {"ISLOGICAL(TRUE)", "TRUE"},
        {"ISNONTEXT(#N/A)", "TRUE"}, {"ISERROR(#N/A)", "TRUE"}, {"ISERROR(B3)", "TRUE"}, {"ISERR(#N/A)", "FALSE"},
        {"ISERR(#REF!)", "TRUE"}, {"ISNA(#N/A)", "TRUE"}, {"ISNA(1)", "FALSE"},
        {"ISREF(A1:B2)", "TRUE"}, {"ISREF(A1)", "FALSE"}, {"ISBLANK(7)", "TRUE"}, {"ISBLANK(Z500:Z501)", "TRUE"},
        {"ISBLANK(A1:A1)", "FALSE"}, {"N(TRUE)", "1"}, {"N(\"a\")", "0"}, {"N(7)", "7"}, {"T(\"a\")", "\"a\""},
        {"T(1)", "\"\""}, {"TYPE(\"a\")", "2"}, {"TYPE(NA())", "16"}, {"TYPE(TRUE)", "4"}, {"TYPE(1)", "1"},
        {"NA()", "#N/A"}, {"CELL(1,1)", "#N/A"}, {"INDEX(A1:B2,1,1,1)", "#N/A"}, {"VALUE(\"1\")", "#N/A"},
        {"SUM", "#NAME?"},
    };
    run(cases, std::size(cases));
}

TEST(Functions, ReferencesAndLookups) {
    // Ascending lookups stop at the first key above the wanted one and use the entry before: 6 in
    // 1 5 9 stops at 9 and takes 5. Past the last key HLOOKUP keeps the last entry, but MATCH
    // gives #N/A. LOOKUP with one block searches its first column and answers from its last, so 6
    // in A1:C2 finds the 1 and returns 9. With a separate result range only the position counts:
    // the second cell of A2:A4 is "x".
    static const Case cases[] = {
        {"AREAS(A1,B1:C2,3)", "2"}, {"ROW()", "1000"}, {"ROW(B2)", "2"}, {"ROW(5)", "#N/A"},
        {"COLUMN()", "26"}, {"COLUMN(C9)", "3"}, {"ROWS(A1:B3)", "3"}, {"COLUMNS(A1:B3)", "2"},
        {"ROWS(A1)", "#VALUE!"}, {"INDIRECT(\"A2+1\",TRUE)", "11"}, {"INDIRECT(\"A2\",1)", "#VALUE!"},
        {"INDIRECT(\"A1:C1\",TRUE)", "#REF!"},
        // An exact hit returns its own entry; otherwise the entry before the stop.
        {"HLOOKUP(5,A1:C2,2)", "50"}, {"HLOOKUP(6,A1:C2,2)", "50"}, {"HLOOKUP(0,A1:C2,2)", "#VALUE!"},
        {"HLOOKUP(10,A1:C2,2)", "90"}, {"HLOOKUP(1,A1:C2,2)", "10"}, {"HLOOKUP(5,A1,2)", "#VALUE!"},
        {"VLOOKUP(10,A1:B2,2)", "50"}, {"VLOOKUP(5,A1:B2,2)", "5"}, {"VLOOKUP(100,A1:B2,2)", "50"},
        {"VLOOKUP(\"banana\",G1:G3,1)", "\"banana\""}, {"VLOOKUP(\"c\",G1:G3,1)", "\"banana\""},
        {"MATCH(10,A1:C1)", "#N/A"}, {"MATCH(5,A1:C1,0)", "2"}, {"MATCH(5,A1:C1)", "2"},
        {"MATCH(6,A1:C1)", "2"}, {"MATCH(0,A1:C1)", "#N/A"}, {"MATCH(1,A1:C2)", "#VALUE!"},
        {"MATCH(4,A1:C1,0)", "#N/A"},
        // Descending: the first cell at or below the key; an equal cell is its own entry, the first of equals.
        {"MATCH(1,K1:O1,-1)", "5"}, {"MATCH(9,K1:O1,-1)", "1"}, {"MATCH(5,K1:O1,-1)", "3"},
        {"MATCH(4,K1:O1,-1)", "3"}, {"MATCH(10,K1:O1,-1)", "#N/A"}, {"MATCH(0,K1:O1,-1)", "#N/A"},
        {"MATCH(5,K2:N2,-1)", "4"}, {"MATCH(7,K2:N2,-1)", "2"}, {"MATCH(8,K2:N2,-1)", "1"},
        {"MATCH(6,K2:N2,-1)", "3"}, {"MATCH(5,K3:K6,-1)", "4"}, {"MATCH(7,K3:K6,-1)", "2"},
        {"LOOKUP(5,A1:C1,A2:C2)", "50"}, {"LOOKUP(6,A1:C1,A2:C2)", "50"}, {"LOOKUP(0,A1:C1,A2:C2)", "#N/A"},
        {"LOOKUP(6,A1:C1,A2:A4)", "\"x\""}, {"LOOKUP(6,A1:C1,A2:B3)", "#VALUE!"}, {"LOOKUP(6,A1:C2)", "9"},
        {"LOOKUP(10,A1:C2)", "90"},
        // Ranges with one absolute and one relative corner, corners in either order.
        {"ROWS($A$1:A5)", "5"}, {"COLUMNS(A$1:$C$1)", "3"}, {"ROWS(A5:A1)", "5"}, {"SUM(A2:A1)", "11"},
        {"SUM($A$1:A2)", "11"},
        // Indexes no int holds, and references past the sheet.
        {"HLOOKUP(5,A1:C2,2147483648)", "#REF!"}, {"VLOOKUP(10,A1:B2,4294967296)", "#REF!"},
        {"HLOOKUP(5,A1:C2,0.5)", "#VALUE!"}, {"VLOOKUP(10,A1:B2,1E30)", "#REF!"},
        {"ROW(A66561)", "#REF!"}, {"ROWS(A1:A70000)", "#REF!"}, {"COLUMNS(A70000:B1)", "#REF!"},
        {"ROW(A1024)", "1024"}, {"ROWS(A1:A1024)", "1024"},
        // A constant no float holds is #NUM!, never an infinity.
        {"1e39", "#NUM!"}, {"3.5e38", "#NUM!"}, {"ISNUMBER(1e39)", "FALSE"}, {"ISERROR(3.5e38)", "TRUE"},
        {"3.4e38", "3.4e+38"},
    };
    run(cases, std::size(cases));
}

TEST(Functions, Statistics) {
    // Inside a range, texts, errors and empty cells are skipped by SUM and COUNT, but COUNTA
    // counts filled cells of every kind shown. COUNT(Z900) is 1 because a lone empty cell is read
    // as the number 0, while the range Z900:Z900 holds no number. VAR(2,4) divides the squared
    // deviations, 2, by n - 1 = 1, and VARP by n = 2.
    static const Case cases[] = {
        {"SUM(J1:J3)", "1"}, {"COUNTA(J1:J3)", "3"}, {"COUNT(J1:J3)", "1"}, {"COUNT(Z900)", "1"},
        {"COUNT(Z900:Z900)", "0"}, {"SUM(A1:C2)", "165"}, {"AVERAGE(A1:C1)", "5"}, {"AVERAGE(G1:G3)", "0"},
        {"MAX(G1:G3)", "0"}, {"MAX(-5,\"x\")", "-5"}, {"MIN(A1:C2)", "1"}, {"MIN(C1,A2:C2)", "9"},
        {"STDEV(4)", "#NUM!"}, {"VAR(4)", "0"}, {"STDEVP(2,4)", "1"}, {"VARP(2,4)", "1"}, {"VAR(2,4)", "2"},
        {"VARP(4)", "0"}, {"STDEVP(4)", "0"}, {"STDEVP(\"a\")", "#NUM!"},
        // Two walks: the squared deviations never cancel into a negative variance.
        {"VAR(1000001,1000002,1000003)", "1"}, {"VARP(1000001,1000002,1000003)", "0.6666667"},
    };
    run(cases, std::size(cases));
    // For 2, 4 and 6 the mean is 4 and the squared deviations sum to 8; 8 / 2 = 4, whose root is
    // 2.
    static const Near near[] = {{"STDEV(2,4)", 1.41421356}, {"STDEV(F1:F2,6)", 2}, {"AVERAGE(A1:C2)", 27.5}};
    run_near(near, std::size(near));
}

TEST(Functions, Texts) {
    // Positions count from 1 at the start of the whole text, even when FIND begins later: the
    // result for start 4 is 6, not 3. PROPER raises first letters and leaves the others alone.
    // TRIM drops leading spaces but keeps one of a trailing run. CODE reads a signed character, so
    // 200 becomes 200 - 256 = -56. SUBSTITUTE continues after each replacement, turning "aaa" into
    // "ba", and changes nothing when the requested occurrence does not exist. LEFT refuses a count
    // of 0, whereas MID returns an empty text.
    static const Case cases[] = {
        {"CHAR(65)", "\"A\""}, {"CHAR(0)", "#VALUE!"}, {"CHAR(256)", "#VALUE!"}, {"CODE(\"\")", "#VALUE!"},
        {"CODE(\"A\")", "65"}, {"CODE(CHAR(200))", "-56"}, {"CLEAN(\"a\"&CHAR(9)&\"b\"&CHAR(10))", "\"ab\""},
        {"EXACT(\"a\",\"A\")", "FALSE"}, {"EXACT(\"a\",\"a\")", "TRUE"}, {"LEN(\"abc\")", "3"}, {"LEN(1)", "#VALUE!"},
        {"LOWER(\"AbC\")", "\"abc\""}, {"UPPER(\"abc\")", "\"ABC\""}, {"PROPER(\"hELLO wORLD\")", "\"HELLO WORLD\""},
        {"PROPER(\"a1b c\")", "\"A1B C\""}, {"TRIM(\"  a   b  \")", "\"a b \""},
        {"LEFT(\"abc\",0)", "#VALUE!"}, {"LEFT(\"abc\",9)", "\"abc\""}, {"LEFT(\"abc\")", "\"a\""},
        {"RIGHT(\"abc\",2)", "\"bc\""}, {"RIGHT(\"abc\",9)", "\"abc\""}, {"RIGHT(\"abc\")", "\"c\""},
        {"MID(\"abcdef\",3,2)", "\"cd\""}, {"MID(\"abc\",2,5)", "\"bc\""}, {"MID(\"abc\",4,1)", "#VALUE!"},
        {"REPLACE(\"abcdef\",2,3,\"X\")", "\"aXef\""}, {"REPLACE(\"abc\",2,5,\"X\")", "\"aX\""},
        {"REPT(\"ab\",3)", "\"ababab\""}, {"REPT(\"ab\",0)", "\"\""}, {"REPT(\"ab\",-1)", "#VALUE!"},
        {"REPT(\"ab\",100000)", "#VALUE!"}, {"REPT(\"\",1e30)", "\"\""},
        {"FIND(\"d\",\"abdabd\")", "3"}, {"FIND(\"d\",\"abdabd\",4)", "6"}, {"FIND(\"D\",\"abd\")", "#VALUE!"},
        {"FIND(\"\",\"abc\",2)", "2"}, {"SEARCH(\"d\",\"abd\")", "3"}, {"SEARCH(\"a\",\"abd\",3)", "#VALUE!"},
        {"SUBSTITUTE(\"x-y-z\",\"-\",\"+\")", "\"x+y+z\""}, {"SUBSTITUTE(\"x-y-z\",\"-\",\"+\",2)", "\"x-y+z\""},
        {"SUBSTITUTE(\"x-y-z\",\"-\",\"+\",5)", "\"x-y-z\""}, {"SUBSTITUTE(\"abc\",\"\",\"+\")", "\"abc\""},
        {"SUBSTITUTE(\"aaa\",\"aa\",\"b\")", "\"ba\""}, {"SUBSTITUTE(\"x-y\",\"-\",\"+\",1.5)", "\"x-y\""},
        {"DOLLAR(1234.567)", "\"$1,234.57 \""}, {"DOLLAR(-5,0)", "\"($5)\""}, {"FIXED(1234.5,-2)", "\"1,200\""},
        {"FIXED(1234.5)", "\"1,234.50\""}, {"TEXT(0.256,\"0.00%\")", "\"25.60%\""}, {"TEXT(3,\"0%\")", "\"300%\""},        // The limits of positions and counts, each way.
        {"MID(\"abc\",1,0)", "\"\""}, {"MID(\"abc\",0,1)", "#VALUE!"}, {"MID(\"abc\",3,1)", "\"c\""},
        {"MID(\"abc\",1,-1)", "#VALUE!"}, {"REPLACE(\"abc\",4,1,\"X\")", "#VALUE!"},
        {"REPLACE(\"abc\",3,0,\"X\")", "\"abXc\""}, {"REPLACE(\"abc\",1,-1,\"X\")", "#VALUE!"},
        {"REPLACE(\"abc\",1,1,2)", "#VALUE!"}, {"FIND(\"c\",\"abc\",3)", "3"}, {"FIND(\"a\",\"abc\",4)", "#VALUE!"},
        {"FIND(\"a\",\"abc\",0)", "#VALUE!"}, {"SEARCH(\"c\",\"abc\",2)", "3"}, {"SEARCH(\"c\",\"abc\",3)", "#VALUE!"},
        {"SEARCH(\"a\",\"abc\",0)", "#VALUE!"}, {"RIGHT(\"abc\",0)", "#VALUE!"}, {"TRIM(\"a\")", "\"a\""},
        {"TRIM(\"   \")", "\"\""}, {"CODE(CHAR(255))", "-1"}, {"EXACT(\"\",\"\")", "TRUE"},
        {"PROPER(\"o'neil\")", "\"O'Neil\""}, {"SUBSTITUTE(\"x-y-z\",\"-\",\"+\",0)", "\"x-y-z\""},
        {"DOLLAR(0)", "\"$0.00 \""}, {"DOLLAR(1234.567,-2)", "\"$1,200 \""}, {"FIXED(-1234.5,1)", "\"-1,234.5\""},
    };
    run(cases, std::size(cases));
}

TEST(Functions, DatesAndTimes) {
    // Short years have 1900 added, so 96 means 1996 and 140 means 2040. The result must fall in
    // 1904 to 2040, which is why 3, 141 and 2041 fail. Unlike ds_DateToSerial, DATE refuses a
    // month or day out of range instead of adjusting it. WEEKDAY counts from Sunday as 1, one more
    // than the weekday of ds_SerialToDate.
    static const Case cases[] = {
        {"DATE(96,2,29)=DATE(1996,2,29)", "TRUE"}, {"DATE(1903,1,1)", "#VALUE!"}, {"DATE(1996,13,1)", "#VALUE!"},
        {"DAY(DATE(2000,3,1))", "1"}, {"MONTH(DATE(2000,3,1))", "3"}, {"WEEKDAY(DATE(1996,1,1))", "2"},
        {"YEAR(\"1996\")", "#VALUE!"}, {"YEAR(DATE(1996,7,4))", "1996"}, {"DATE(1970,1,1)", "24107"},
        // TIME is the time of day.
        {"TIME(12,0,0)", "0.5"}, {"TIME(24,0,0)", "#VALUE!"}, {"TIME(0,60,0)", "#VALUE!"},
        {"HOUR(TIME(13,30,0))", "13"}, {"MINUTE(TIME(13,30,0))", "30"}, {"SECOND(TIME(0,0,45))", "45"},
        {"DATEVALUE(\"7/4/96\")=DATE(1996,7,4)", "TRUE"}, {"DATEVALUE(\"4-Jul-1996\")=DATE(1996,7,4)", "TRUE"},
        {"HOUR(TIMEVALUE(\"3:30 PM\"))", "15"},
        {"DATE(1904,1,1)", "0"}, {"DATE(2040,12,31)=DATE(140,12,31)", "TRUE"}, {"DATE(2041,1,1)", "#VALUE!"},
        {"DATE(3,1,1)", "#VALUE!"}, {"DATE(141,1,1)", "#VALUE!"}, {"DATE(1904,1,0)", "#VALUE!"},
        {"DATE(1904,1,32)", "#VALUE!"}, {"WEEKDAY(DATE(1904,1,1))", "6"}, {"TIME(-1,0,0)", "#VALUE!"}, {"DATEVALUE(\"42\")", "#VALUE!"}, {"DATEVALUE(1)", "#VALUE!"},
    };
    run(cases, std::size(cases));
    Sheet s;
    double now = ds_Now();
    // 0.01 day is 14.4 minutes. That leaves room for the float result, which moves in steps of
    // 1/256 day, and for the time between the two clock readings.
    EXPECT_NEAR(s.number("NOW()"), now, 0.01);
}

TEST(Functions, Financial) {
    // At rate 0 the payments are simply divided or summed: 100 over 10 periods is -10 each. SYD's
    // first year takes 9/45 of 90, which is 18. MIRR needs both a payment and an income, so one
    // cell, two losses or three gains give #NUM!. NPV skips the text in A3 without using up a
    // period, leaving 110 / 1.1 = 100.
    static const Case cases[] = {
        {"PMT(0,0,100)", "#DIV/0!"}, {"PMT(0,10,100)", "-10"}, {"FV(0,12,-10)", "120"}, {"PV(0,12,-10)", "120"},
        {"IPMT(0.1,1,2,100)", "-10"}, {"IPMT(0.1,0,2,100)", "#VALUE!"}, {"NPER(0,-10,100)", "10"},
        {"NPER(-2,-10,100)", "#NUM!"}, {"NPER(0,0,100)", "#NUM!"}, {"NPV(-1,5)", "#VALUE!"},
        {"MIRR(F1,0.1,0.1)", "#NUM!"}, {"MIRR(I1:I2,0.1,0.1)", "#NUM!"}, {"MIRR(A1:C1,0.1,0.1)", "#NUM!"},
        {"MIRR(D1:D2,-1,0.1)", "#VALUE!"}, {"SLN(100,10,0)", "#VALUE!"}, {"SLN(100,10,9)", "10"},
        {"SYD(100,10,9,1)", "18"}, {"DDB(1000,100,5,1)", "400"}, {"DDB(1000,100,5,6)", "#VALUE!"},
        {"RATE(2,-57.619,100,0,2)", "#VALUE!"}, {"PMT(\"a\",1,1)", "#VALUE!"},
        {"NPER(0.1,0,100)", "#NUM!"}, {"RATE(2,-57.619,100,0,-1)", "#VALUE!"}, {"SYD(100,10,9,9)", "2"},
        {"DDB(1000,100,5,0)", "#VALUE!"}, {"DDB(1000,100,5,5.5)", "#VALUE!"}, {"DDB(100,100,5,1)", "0"},
        {"NPV(0.1,A3,110)", "100"},
    };
    run(cases, std::size(cases));
    // In E1:E3 the text keeps its place, so 121 lies two periods after -100 and the rate is 0.1. A
    // last argument of 1 puts payments at the start of the period, one more period of interest: 21
    // * 1.1 = 23.1. DDB stops at the salvage value: after four years 129.6 is left, so the fifth
    // takes 29.6 and not 51.84.
    static const Near near[] = {
        {"PMT(0.1,2,100)", -57.619048}, {"PPMT(0.1,1,2,100)", -47.619048},
        {"IPMT(0.1,1,2,100)+PPMT(0.1,1,2,100)-PMT(0.1,2,100)", 0}, {"RATE(2,-57.619,100)", 0.1},
        {"NPV(0.1,110)", 100}, {"IRR(D1:D2)", 0.1}, {"IRR(D1:D2,0.2)", 0.1},
        // A text is no cash flow but takes its period.
        {"IRR(E1:E3)", 0.1}, {"FV(0.1,2,-10)", 21}, {"PV(0.1,2,-10)", 17.355372},
        {"NPER(0.1,-57.619048,100)", 2}, {"MIRR(D1:D2,0.1,0.1)", 0.1},
        {"IPMT(0.1,1,2,100,0,1)", -10}, {"DDB(1000,100,5,5)", 29.6},
        {"FV(0.1,2,-10,0,1)", 23.1}, {"PV(0.1,2,-10,0,1)", 19.090909}, {"IRR(E1:E3,0.3)", 0.1},
    };
    run_near(near, std::size(near));
}

// NOW and RAND keep the value of the first pass within one full
// recalculation, so a sheet with them settles.
TEST(Functions, VolatileValuesHoldWithinARecalculation) {
    Sheet s;
    s.put("A1", "=RAND()");
    s.put("A2", "=A1*2");
    s.recalc();
    EXPECT_EQ(s.store->status & 1, 0);
    Cell* a1 = ds_CellGet(s.store, 1, 1);
    Cell* a2 = ds_CellGet(s.store, 1, 2);
    // The number field is read below, so the test ends here if RAND left another kind of value.
    ASSERT_EQ(a1->value->kind, (uint32_t)DS_NUMBER);
    // Doubling a float is exact, so a mismatch would mean that A2 was computed from a different
    // random number than the one A1 now holds.
    EXPECT_FLOAT_EQ(a2->value->number, a1->value->number * 2);
    float first = a1->value->number;
    bool changed = false;
    // Two random numbers may happen to be equal, so up to five recalculations are allowed before
    // the value counts as stuck.
    for (int i = 0; i < 5 && !changed; ++i) {
        s.recalc();
        changed = a1->value->number != first;
    }
    EXPECT_TRUE(changed);
}

// Every name of the table is found in any letter case, the ids follow the
// sorted order, and each function without an implementation yields #N/A.
TEST(Functions, TheTable) {
    ASSERT_EQ(ds_FunctionCount, 129);
    for (int i = 0; i < ds_FunctionCount; ++i) {
        // Function ids start at 15, so the 129 entries use 15 to 143 and table index i belongs to
        // id 15 + i.
        const FunctionEntry* f = ds_FunctionById((uint32_t)(15 + i));
        EXPECT_EQ(ds_FunctionId(f), (uint32_t)(15 + i));
        if (i) {
            // The comparison is strict, which rules out duplicate names as well as a wrong order.
            // Entry 0 has no predecessor and is left out.
            EXPECT_LT(strcmp(ds_FunctionName(ds_FunctionById((uint32_t)(14 + i))), ds_FunctionName(f)), 0);
        }
        std::string lower = ds_FunctionName(f);
        // The cast matters because tolower is undefined for negative values other than EOF, which
        // a signed char can produce.
        for (auto& c : lower) c = (char)tolower((unsigned char)c);
        EXPECT_EQ(ds_FunctionFind(lower.c_str(), lower.size()), f);
    }
    EXPECT_EQ(ds_FunctionFind("NOPE", 4), nullptr);
    Sheet s;
    // Id 200 lies beyond the last table entry, 143. The call is built by hand, with no arguments,
    // to reach the evaluator without going through the parser.
    CellValue* call = ds_ValueNewCall(200, 0);
    CellValue* r = ds_Evaluate(call, 1, 1, s.store, 1);
    EXPECT_EQ(Sheet::text(r), "#N/A");
    ds_ValueFree(r);
    ds_ValueFree(call);
}

}  // namespace

namespace {

// A range far outside the sheet (as a damaged file can hold) is walked
// only where cells can be: lookups and lists end at once.
TEST(Functions, RangesPastTheSheetAreBounded) {
    Sheet s;
    s.put("A1", "1");
    s.put("B1", "2");
    // Both corners are relative. Seen from column 5, row 5 they reach from -31995 to 32005 in each
    // direction, over four billion positions, so an unclipped walk would hardly end.
    CellRange huge{{-32000, -32000, 0}, {32000, 32000, 0}};
    const uint32_t ids[] = {81, 83, 124, 141, 57};   // LOOKUP, MATCH, SUM, VLOOKUP, HLOOKUP
    for (uint32_t id : ids) {
        CellValue* call = ds_ValueNewCall(id, 3);
        call->args[0] = ds_ValueNewNumber(1);
        call->args[1] = ds_ValueNewRange(huge);
        // LOOKUP gets a second range to answer from; for the other functions the third argument is
        // the number 1, used as an index, a match type or one more term of the sum.
        call->args[2] = id == 81 ? ds_ValueNewRange(huge) : ds_ValueNewNumber(1);
        call->count = 3;
        CellValue* r = ds_Evaluate(call, 5, 5, s.store, 1);
        // The value itself is left open: the test asks that each call comes back with a result
        // instead of walking the whole range.
        EXPECT_NE(r, nullptr) << id;
        ds_ValueFree(r);
        ds_ValueFree(call);
    }
}

}  // namespace
