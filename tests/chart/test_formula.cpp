// References, the formula parser and the formula text, as tables of
// inputs and the texts they give back.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>
#include <string>
#include "sheet_fixture.h"

namespace {

TEST(References, ColumnNames) {
    const struct { int column; const char* name; } cases[] = {
        {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {470, "RB"}, {0, "A"}, {1000, "RB"},
    };
    for (auto& c : cases) EXPECT_STREQ(ds_ColumnName(c.column), c.name) << c.column;
    EXPECT_EQ(ds_ColumnNumber("aa"), 27);
    EXPECT_EQ(ds_ColumnNumber("A"), 1);
    EXPECT_EQ(ds_ColumnNumber("RB"), 470);
}

TEST(References, Parsing) {
    const struct { const char* text; int oc, orow; int ok; int col, row, flags; } cases[] = {
        {"$B$3", 5, 5, 0, 2, 3, 3},
        {"B3", 5, 5, 0, -3, -2, 0},
        {"b3", 5, 5, 0, -3, -2, 0},
        {"A0", 5, 5, 0, -4, -5, 0},
        {"$A$0", 5, 5, 0, 1, 1, 3},
        {"R[-1]C[2]", 5, 5, 0, 2, -1, 0},
        {"R5C", 5, 5, 0, 0, 5, 2},
        {"RC", 5, 5, 0, 0, 0, 0},
        {"RC1", 5, 5, 0, 1, 0, 1},
        {"R2", 1, 1, 0, 17, 1, 0},   // the A1 reference to column R, row 2
        {"A", 1, 1, -1, 0, 0, 0},
        {"3", 1, 1, -1, 0, 0, 0},
        {"A3x", 1, 1, -1, 0, 0, 0},
        {"", 1, 1, -1, 0, 0, 0},
        {"SZ3", 1, 1, -1, 0, 0, 0},
        {"R[]C1", 1, 1, -1, 0, 0, 0},
    };
    for (auto& c : cases) {
        CellRef r{};
        int got = ds_RefParse(&r, c.text, c.oc, c.orow);
        EXPECT_EQ(got, c.ok) << c.text;
        if (got == 0 && c.ok == 0) {
            EXPECT_EQ(r.column, c.col) << c.text;
            EXPECT_EQ(r.row, c.row) << c.text;
            EXPECT_EQ(r.flags, c.flags) << c.text;
        }
    }
}

TEST(References, TextIsBoundedByTheBuffer) {
    CellRef r{2, 3, 3};
    char buf[16];
    EXPECT_EQ(ds_RefText(r, 1, 1, 0, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "$B$3");
    char tiny[4];
    EXPECT_EQ(ds_RefText(r, 1, 1, 0, tiny, sizeof tiny), -1);
    EXPECT_STREQ(tiny, "");
    EXPECT_EQ(ds_RefText(r, 1, 1, 1, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "R3C2");
    CellRef rel{-3, 0, 0};   // left of column 1: written as R1C1 even in A1
    EXPECT_EQ(ds_RefText(rel, 2, 4, 0, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "R[0]C[-3]");
    // A range keeps both corners as stored, so that it reads back as a range.
    CellRange same{{2, 2, 3}, {2, 2, 3}};
    EXPECT_STREQ(ds_RangeText(same, 1, 1, 0), "$B$2:$B$2");
    CellRange reversed{{2, 5, 3}, {2, 2, 3}};
    EXPECT_STREQ(ds_RangeText(reversed, 1, 1, 0), "$B$5:$B$2");
    CellRange mixed{{1, 1, 3}, {0, 2, 0}};   // $A$1:A5 at A3
    EXPECT_STREQ(ds_RangeText(mixed, 1, 3, 0), "$A$1:A5");
}

// Parse, then write back: the tree's shape shows in the parentheses.
TEST(Parser, TreesWrittenBack) {
    const struct { const char* in; const char* out; } cases[] = {
        {"1+2*3", "1+2*3"},
        {"(1+2)*3", "(1+2)*3"},
        {"2^3^2", "2^(3^2)"},
        {"(1-2)-3", "1-2-3"},
        {"1-(2-3)", "1-(2-3)"},
        {"\"a\"&\"b\"&\"c\"", "\"a\"&(\"b\"&\"c\")"},
        {"1<2=TRUE", "1<2=TRUE"},
        {"-2^2", "-2^2"},
        {"-(1+2)", "-(1+2)"},
        {"-A1", "-A1"},
        {"50%", "50%"},
        {"A1:B3", "A1:B3"},
        {"sum(A1:B2, 3)", "SUM(A1:B2,3)"},
        {"NOW()", "NOW()"},
        {"PI( )", "PI()"},
        {"true", "TRUE"},
        {"Total", "Total"},
        {"RC", "C3"},
        {"R[-1]C", "C2"},
        {"R2", "R2"},
        {"$B$2+B2", "$B$2+B2"},
        {"1e5", "100000"},
        {".5", "0.5"},
        {"#DIV/0!", "#DIV/0!"},
        {"#FOO", "#VALUE!"},
        {"1+#N/A", "1+#N/A"},
        {"IF(TRUE,1)", "IF(TRUE,1)"},
        {"IF(TRUE,1,)", "IF(TRUE,1)"},
        {"AND(1,2,3,4,5,6,7,8)", "AND(1,2,3,4,5,6,7,8)"},
        {"  1 +  2 ", "1+2"},
        // Texts that once did not read back.
        {"SUM($A$1:A5)", "SUM($A$1:A5)"},
        {"ROWS(A5:$A$1)", "ROWS(A5:$A$1)"},
        {"SUM(B2:B2)", "SUM(B2:B2)"},
        {"\"a\"\"b\"", "\"a\"\"b\""},
        {"(2^3)^2", "(2^3)^2"},
        {"(\"a\"&\"b\")&\"c\"", "(\"a\"&\"b\")&\"c\""},
        {"-(-A1)", "-(-A1)"},
        {"(A1%)%", "(A1%)%"},
        {"0.1", "0.1"},
        {"16777217", "16777216"},
        {"1e39", "#NUM!"},
        {"3.5e38", "#NUM!"},
        {"ROW(A66561)", "ROW(#REF!)"},
        {"A1024+A1025", "A1024+#REF!"},
    };
    for (auto& c : cases) EXPECT_EQ(reprint(c.in), c.out) << c.in;
}

TEST(Parser, Rejections) {
    const char* bad[] = {
        "A1:5", "\"abc", ".", "1e", "SUM()", "MID(\"abc\",2)", "AND()", "FOO(1)", "--5", "-+5",
        "5%%", ")", "*", "1+", "(1", "ABS(1,2)", "",
    };
    for (const char* b : bad) EXPECT_EQ(reprint(b), "<PARSE>") << b;
}

// A doubled quote inside a text is one quote of the text.
TEST(Parser, DoubledQuotesReadAsOneQuote) {
    CellValue* v = ds_ParseFormula("\"a\"\"b\"", 1, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->text, "a\"b");
    ds_ValueFree(v);
    v = ds_ParseFormula("\"\"", 1, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->text, "");
    ds_ValueFree(v);
}

// An error literal ends with its own text; what follows is parsed.
TEST(Parser, ErrorLiteralsDoNotSwallowTheRest) {
    EXPECT_EQ(reprint("#N/A+1"), "#N/A+1");
    EXPECT_EQ(reprint("IF(ISNA(#N/A),1,2)"), "IF(ISNA(#N/A),1,2)");
    Sheet s;
    EXPECT_EQ(s.eval("IF(ISNA(#N/A),1,2)"), "1");
}

// Nesting is bounded: a deep text fails to parse instead of exhausting
// the stack, and so does a deep INDIRECT chain.
TEST(Parser, NestingIsBounded) {
    std::string ok, deep;
    for (int i = 0; i < 40; ++i) ok += "(";
    ok += "1";
    for (int i = 0; i < 40; ++i) ok += ")";
    EXPECT_EQ(reprint(ok.c_str()), "1");
    for (int i = 0; i < 100000; ++i) deep += "(";
    deep += "1";
    for (int i = 0; i < 100000; ++i) deep += ")";
    EXPECT_EQ(ds_ParseFormula(deep.c_str(), 1, 1), nullptr);
    std::string pow = "2";
    for (int i = 0; i < 5000; ++i) pow += "^2";
    EXPECT_EQ(ds_ParseFormula(pow.c_str(), 1, 1), nullptr);
    std::string neg;
    for (int i = 0; i < 5000; ++i) neg += "ABS(";
    neg += "1";
    for (int i = 0; i < 5000; ++i) neg += ")";
    EXPECT_EQ(ds_ParseFormula(neg.c_str(), 1, 1), nullptr);

    Sheet s;
    s.put("A1", "INDIRECT(A1,TRUE)");   // a text that names itself through INDIRECT
    EXPECT_EQ(s.eval("INDIRECT(A1,TRUE)", 2, 1), "#VALUE!");
    EXPECT_EQ(s.eval("INDIRECT(\"1+\",TRUE)"), "#VALUE!");
}

TEST(FormulaText, DisplayTexts) {
    Sheet s;
    s.put("A1", "=1/0");
    s.put("A2", "hello");
    s.put("A3", "=A2&\"!\"");
    s.recalc();
    EXPECT_STREQ(ds_CellDisplayText(ds_CellGet(s.store, 1, 1), 0, 0), "#DIV/0!");
    EXPECT_STREQ(ds_CellDisplayText(ds_CellGet(s.store, 1, 1), 1, 0), "1/0");
    EXPECT_STREQ(ds_CellDisplayText(ds_CellGet(s.store, 1, 3), 0, 0), "hello!");
    EXPECT_STREQ(ds_CellDisplayText(ds_CellGet(s.store, 1, 3), 1, 0), "A2&\"!\"");
    EXPECT_STREQ(ds_CellDisplayText(ds_CellGet(s.store, 1, 3), 1, 1), "R[-1]C[0]&\"!\"");
    EXPECT_STREQ(ds_ValueDisplayText(nullptr, 1, 1, 0, 0, nullptr), "<NULL>");
    char small[4];
    char* p = small;
    CellValue* v = ds_ValueCopyText("longer than four");
    EXPECT_EQ(ds_ValueToText(v, &p, small + sizeof small, 1, 1, 0, 0, 0), -1);
    ds_ValueFree(v);
}

}  // namespace

namespace {

// Random formulas from the grammar's pieces (operators, signs, percent,
// parentheses, texts with quotes, numbers, references of every kind and
// corner mix, ranges, calls): every one the parser accepts writes back as
// text that reads as the same tree (the fixture's round trip), at origins
// all over the sheet.
TEST(Parser, RandomFormulasReadBackAsTheSameTree) {
    std::mt19937 rng(4);
    const char* atoms[] = {"1", "0.1", "2.5e3", "16777217", "\"a\"", "\"a\"\"b\"", "\"\"", "TRUE", "#N/A",
                           "A1", "$B$2", "C$3", "$D4", "R[-1]C", "RC[2]", "R5C5", "Total"};
    const char* refs[] = {"A1", "$A$1", "A$5", "$C1", "B7", "$RB$1024"};
    const char* ops[] = {"+", "-", "*", "/", "^", "&", "=", "<", "<=", ">", ">=", "<>"};
    const char* calls[] = {"SUM(", "ROWS(", "IF(", "ABS(", "MAX(", "MIN("};
    std::function<std::string(int)> expr = [&](int depth) -> std::string {
        int pick = depth > 3 ? 0 : (int)(rng() % 7);
        switch (pick) {
        case 0: return atoms[rng() % std::size(atoms)];
        case 1: return std::string(refs[rng() % std::size(refs)]) + ":" + refs[rng() % std::size(refs)];
        case 2: return expr(depth + 1) + ops[rng() % std::size(ops)] + expr(depth + 1);
        case 3: return "(" + expr(depth + 1) + ")";
        case 4: return (rng() % 2 ? "-" : "+") + expr(depth + 1);
        case 5: return expr(depth + 1) + "%";
        default: {
            std::string call = calls[rng() % std::size(calls)];
            return call + expr(depth + 1) + (rng() % 2 ? "," + expr(depth + 1) : std::string()) + ")";
        }
        }
    };
    int accepted = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string f = expr(0);
        int column = 1 + (int)(rng() % DS_MAX_COLUMN), row = 1 + (int)(rng() % DS_MAX_ROW);
        CellValue* tree = ds_ParseFormula(f.c_str(), column, row);
        if (!tree) continue;
        ++accepted;
        expect_round_trip(f.c_str(), tree, column, row);
        ds_ValueFree(tree);
        if (HasFailure()) break;
    }
    EXPECT_GT(accepted, 800);
}

}  // namespace
