// The formula language against a real spreadsheet: each formula where the
// datasheet agrees with common spreadsheets is written into a CSV file with
// the data it reads, Gnumeric's ssconvert recalculates the file, and its
// values are compared with the datasheet's (numbers to single precision,
// since every datasheet number is a 32-bit float).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include "sheet_fixture.h"

namespace {

const char* kData[][2] = {
    {"A1", "1"}, {"B1", "5"}, {"C1", "9"}, {"A2", "10"}, {"B2", "50"}, {"C2", "90"},
    {"D1", "-100"}, {"D2", "110"}, {"E1", "-100"}, {"E2", "t"}, {"E3", "121"}, {"F1", "2"}, {"F2", "4"},
    {"G1", "-100"}, {"G2", "50"}, {"G3", "60"}, {"H1", "apple"}, {"H2", "banana"}, {"H3", "cherry"},
};

const char* kFormulas[] = {
    // Operators and mathematics.
    "1+2*3", "2^3^2", "7-2-1", "50%", "0^2", "1/0", "ABS(-3)", "INT(-2.5)", "SQRT(16)", "EXP(1)", "LN(10)",
    "LOG10(1000)", "LOG(8,2)", "SIN(1)", "COS(1)", "TAN(1)", "ATAN(1)", "ASIN(0.5)", "ACOS(0.5)", "FACT(10)",
    "ROUND(2.5,0)", "ROUND(-2.5,0)", "ROUND(1234.5678,2)", "ROUND(1250,-2)", "PI()", "SIGN(-4)", "TRUNC(-2.5)",
    "MOD(7,3)",
    // Logic and information.
    "IF(A1<B1,1,2)", "AND(TRUE,FALSE)", "OR(FALSE,TRUE)", "NOT(FALSE)", "ISNUMBER(A1)", "ISTEXT(H1)",
    "ISERROR(1/0)", "ISNA(NA())", "CHOOSE(2,10,20,30)", "N(5)", "TYPE(\"a\")",
    // Statistics.
    "SUM(A1:C2)", "AVERAGE(A1:C2)", "COUNT(A1:C2)", "COUNTA(A1:C2)", "MAX(A1:C2)", "MIN(A1:C2)",
    "STDEV(A1:C2)", "STDEVP(A1:C2)", "VAR(A1:C2)", "VARP(A1:C2)", "STDEVP(2,4)", "VARP(2,4)",
    "VAR(1000001,1000002,1000003)",
    // Lookups with exact hits and between entries.
    "HLOOKUP(5,A1:C2,2)", "HLOOKUP(6,A1:C2,2)", "HLOOKUP(10,A1:C2,2)", "VLOOKUP(10,A1:B2,2)",
    "VLOOKUP(5,A1:B2,2)", "MATCH(5,A1:C1,0)", "MATCH(5,A1:C1)", "MATCH(6,A1:C1)",
    "LOOKUP(5,A1:C1,A2:C2)", "LOOKUP(6,A1:C1,A2:C2)", "ROWS(A1:B3)", "COLUMNS(A1:B3)",
    // Texts.
    "LEN(\"abcdef\")", "UPPER(\"abc\")", "LOWER(\"AbC\")", "MID(\"abcdef\",3,2)", "LEFT(\"abc\",2)",
    "RIGHT(\"abc\",2)", "FIND(\"d\",\"abdabd\",4)", "SUBSTITUTE(\"x-y-z\",\"-\",\"+\")",
    "SUBSTITUTE(\"x-y-z\",\"-\",\"+\",2)", "REPT(\"ab\",3)", "EXACT(\"a\",\"A\")", "CODE(\"A\")", "CHAR(66)",
    "REPLACE(\"abcdef\",2,3,\"X\")", "\"a\"&\"b\"",
    // Dates (differences do not depend on the epoch).
    "DATE(1996,7,4)-DATE(1970,1,1)", "YEAR(DATE(1996,7,4))", "MONTH(DATE(2000,3,1))", "DAY(DATE(2000,3,1))",
    "WEEKDAY(DATE(1996,1,1))", "TIME(12,0,0)", "TIME(18,30,0)", "HOUR(TIME(13,30,0))", "MINUTE(TIME(13,30,0))",
    // Finance.
    "PMT(0.1,2,100)", "PMT(0,10,100)", "FV(0.1,2,-10)", "PV(0.1,2,-10)", "IPMT(0.1,1,2,100)",
    "PPMT(0.1,1,2,100)", "NPER(0.1,-57.619048,100)", "RATE(2,-57.619,100)", "NPV(0.1,110)", "IRR(D1:D2)",
    "IRR(E1:E3)", "MIRR(G1:G3,0.1,0.1)", "SLN(100,10,9)", "SYD(100,10,9,1)", "DDB(1000,100,5,1)",
};

std::string csv_field(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The first field of a CSV line (quotes taken off).
std::string first_field(const std::string& line) {
    if (line.empty()) return "";
    if (line[0] != '"') return line.substr(0, line.find(','));
    std::string out;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '"') {
            if (i + 1 < line.size() && line[i + 1] == '"') { out += '"'; ++i; continue; }
            break;
        }
        out += line[i];
    }
    return out;
}

TEST(Gnumeric, FormulasAgreeWithARealSpreadsheet) {
    if (access("/usr/bin/ssconvert", X_OK) != 0) GTEST_SKIP() << "ssconvert (Debian's gnumeric) is not installed";
    const int first_row = 11;
    const int n = (int)std::size(kFormulas);
    // The grid: data cells, then one formula per row in column A.
    std::vector<std::vector<std::string>> grid(first_row + n, std::vector<std::string>(8));
    for (auto& d : kData) {
        CellRef r;
        ASSERT_EQ(ds_RefParse(&r, d[0], 0, 0), 0);
        grid[r.row - 1][r.column - 1] = d[1];
    }
    for (int i = 0; i < n; ++i) grid[first_row - 1 + i][0] = std::string("=") + kFormulas[i];
    const char* tmp = getenv("TMPDIR");
    std::string dir = tmp ? tmp : "/tmp";
    std::string in = dir + "/sheet.csv", out = dir + "/sheet.out.csv";
    {
        std::ofstream f(in);
        for (auto& row : grid) {
            for (size_t c = 0; c < row.size(); ++c) f << (c ? "," : "") << (row[c].empty() ? "" : csv_field(row[c]));
            f << "\n";
        }
    }
    std::string cmd = "HOME=" + dir + " ssconvert --recalc '" + in + "' '" + out + "' >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::ifstream f(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    ASSERT_GE((int)lines.size(), first_row - 1 + n);

    Sheet s;
    for (auto& d : kData) ASSERT_TRUE(s.put(d[0], d[1]));
    for (int i = 0; i < n; ++i) ASSERT_TRUE(s.put(1, first_row + i, (std::string("=") + kFormulas[i]).c_str())) << kFormulas[i];
    s.recalc();
    for (int i = 0; i < n; ++i) {
        std::string theirs = first_field(lines[first_row - 1 + i]);
        Cell* c = ds_CellGet(s.store, 1, first_row + i);
        ASSERT_NE(c, nullptr);
        const CellValue* v = c->value;
        ASSERT_NE(v, nullptr) << kFormulas[i];
        if (v->kind == DS_NUMBER) {
            char* end = nullptr;
            double g = strtod(theirs.c_str(), &end);
            ASSERT_TRUE(end && *end == 0 && !theirs.empty()) << kFormulas[i] << ": gnumeric gave " << theirs;
            EXPECT_NEAR(v->number, g, 2e-6 * std::max(1.0, std::fabs(g)) + 1e-6) << kFormulas[i];
        } else if (v->kind == DS_TEXT) {
            EXPECT_EQ(v->text, theirs) << kFormulas[i];
        } else {
            EXPECT_EQ(ds_ValueDisplayText(v, 1, 1, 0, 0, nullptr), theirs) << kFormulas[i];
        }
    }
}

}  // namespace
