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
    {"A5", "9"}, {"B5", "7"}, {"C5", "5"}, {"D5", "3"}, {"E5", "1"}, {"A6", "9"}, {"B6", "7"}, {"C6", "7"},
    {"D6", "5"},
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

// More cases, made from tables of arguments, so that every implemented
// function meets ordinary, edge and out-of-domain arguments.
std::vector<std::string> generated_formulas() {
    std::vector<std::string> out;
    const char* values[] = {"-2.5", "-1", "-0.5", "0", "0.5", "1", "2", "3.7", "10", "100"};
    const char* unary[] = {"ABS", "INT", "TRUNC", "SIGN", "SQRT", "EXP", "LN", "LOG10", "SIN", "COS",
                           "TAN", "ATAN", "ASIN", "ACOS", "FACT"};
    for (const char* f : unary)
        for (const char* v : values) out.push_back(std::string(f) + "(" + v + ")");
    const char* numerators[] = {"-7", "7", "2.5", "0"};
    const char* divisors[] = {"3", "-3", "0.5", "0"};
    for (const char* a : numerators)
        for (const char* b : divisors) {
            out.push_back(std::string("MOD(") + a + "," + b + ")");
            out.push_back(std::string(a) + "/" + b);
            out.push_back(std::string(a) + "^" + b);
        }
    const char* rounded[] = {"2.5", "-2.5", "1234.5678", "0.125", "-0.05"};
    const char* places[] = {"0", "1", "2", "-1", "-2"};
    for (const char* x : rounded)
        for (const char* d : places) out.push_back(std::string("ROUND(") + x + "," + d + ")");
    for (const char* x : {"8", "100", "0.5", "0", "-8"})
        for (const char* b : {"2", "10", "0.5", "1"}) out.push_back(std::string("LOG(") + x + "," + b + ")");
    // Logic.
    for (const char* a : {"TRUE", "FALSE", "0", "2", "A1", "Z99"})
        for (const char* b : {"TRUE", "FALSE", "1"}) {
            out.push_back(std::string("AND(") + a + "," + b + ")");
            out.push_back(std::string("OR(") + a + "," + b + ")");
            out.push_back(std::string("IF(") + a + ",\"yes\",\"no\")");
        }
    for (const char* a : {"TRUE", "FALSE", "0", "5"}) out.push_back(std::string("NOT(") + a + ")");
    // Information.
    const char* infos[] = {"ISBLANK", "ISERR", "ISERROR", "ISLOGICAL", "ISNA", "ISNONTEXT", "ISNUMBER", "ISREF",
                           "ISTEXT"};
    for (const char* f : infos)
        for (const char* a : {"A1", "H1", "Z99", "1/0", "NA()", "TRUE", "\"x\"", "5"})
            out.push_back(std::string(f) + "(" + a + ")");
    for (const char* a : {"5", "\"x\"", "TRUE", "1/0"}) out.push_back(std::string("TYPE(") + a + ")");
    for (const char* a : {"5", "TRUE", "FALSE"}) out.push_back(std::string("N(") + a + ")");
    for (const char* a : {"\"x\"", "H1"}) out.push_back(std::string("T(") + a + ")");
    // Statistics over ranges, lists and both.
    const char* stats[] = {"SUM", "AVERAGE", "COUNT", "COUNTA", "MAX", "MIN", "STDEV", "STDEVP", "VAR", "VARP"};
    for (const char* f : stats)
        for (const char* a : {"A1:C2", "A1:H3", "1,2,3", "A1:C1,5", "F1:F2", "D1:D2,G1:G3", "A1,B2,C1"})
            out.push_back(std::string(f) + "(" + a + ")");
    // Texts.
    const char* texts[] = {"\"abc\"", "\"Hello wORLD\"", "\"  a  b \"", "\"\"", "H2"};
    for (const char* f : {"LEN", "UPPER", "LOWER", "PROPER", "TRIM", "CLEAN"})
        for (const char* t : texts) out.push_back(std::string(f) + "(" + t + ")");
    for (const char* f : {"LEFT", "RIGHT"})
        for (const char* n : {"1", "2", "5", "0"}) out.push_back(std::string(f) + "(\"abcd\"," + n + ")");
    for (const char* a : {"1,2", "2,3", "4,1", "3,0", "2,10"}) out.push_back(std::string("MID(\"abcd\",") + a + ")");
    for (const char* w : {"\"b\"", "\"B\"", "\"cd\"", "\"z\""}) {
        out.push_back(std::string("FIND(") + w + ",\"abcdabcd\")");
        out.push_back(std::string("FIND(") + w + ",\"abcdabcd\",3)");
        out.push_back(std::string("SEARCH(") + w + ",\"abcdabcd\")");
        out.push_back(std::string("SEARCH(") + w + ",\"abcdabcd\",3)");
    }
    for (const char* n : {"0", "1", "3"}) out.push_back(std::string("REPT(\"xy\",") + n + ")");
    for (const char* a : {"\"a-b-c\",\"-\",\"+\"", "\"a-b-c\",\"-\",\"+\",1", "\"a-b-c\",\"-\",\"\"",
                          "\"aaaa\",\"aa\",\"b\"", "\"a-b-c\",\"x\",\"y\""})
        out.push_back(std::string("SUBSTITUTE(") + a + ")");
    for (const char* a : {"\"abcdef\",1,1,\"Z\"", "\"abcdef\",3,0,\"Z\"", "\"abcdef\",6,2,\"ZZ\""})
        out.push_back(std::string("REPLACE(") + a + ")");
    for (const char* a : {"\"A\",\"A\"", "\"A\",\"a\"", "\"\",\"\"", "H1,\"apple\""})
        out.push_back(std::string("EXACT(") + a + ")");
    for (const char* a : {"\"a\"", "\"Zebra\"", "\"1\""}) out.push_back(std::string("CODE(") + a + ")");
    for (const char* a : {"65", "97", "48", "126"}) out.push_back(std::string("CHAR(") + a + ")");
    for (const char* a : {"1234.567,\"0.00\"", "0.256,\"0%\"", "-5,\"0.0\"", "1234567,\"#,##0\"", "0.5,\"0.00E+00\""})
        out.push_back(std::string("TEXT(") + a + ")");
    for (const char* a : {"1234.567", "1234.567,1", "-1234.567,0", "0.5,2"}) {
        out.push_back(std::string("FIXED(") + a + ")");
    }
    out.push_back("H1&\" \"&H2");
    // Dates and times: differences and parts, which do not depend on the epoch.
    for (const char* d : {"1996,7,4", "2000,2,29", "1999,12,31", "2024,3,1", "1904,1,2"}) {
        std::string date = std::string("DATE(") + d + ")";
        for (const char* f : {"YEAR", "MONTH", "DAY", "WEEKDAY"}) out.push_back(std::string(f) + "(" + date + ")");
        out.push_back(date + "-DATE(1970,1,1)");
    }
    for (const char* t : {"0,0,0", "6,30,15", "13,45,59", "23,59,59"}) {
        std::string time = std::string("TIME(") + t + ")";
        for (const char* f : {"HOUR", "MINUTE", "SECOND"}) out.push_back(std::string(f) + "(" + time + ")");
        out.push_back(time);
    }
    out.push_back("DATEVALUE(\"1996-07-04\")-DATE(1996,7,4)");
    out.push_back("TIMEVALUE(\"6:30 PM\")");
    // Lookups and references.
    for (const char* k : {"0", "1", "5", "7", "9", "100"}) {
        out.push_back(std::string("HLOOKUP(") + k + ",A1:C2,2)");
        out.push_back(std::string("VLOOKUP(") + k + ",A1:B2,2)");
        out.push_back(std::string("MATCH(") + k + ",A1:C1)");
        out.push_back(std::string("MATCH(") + k + ",A1:C1,0)");
        out.push_back(std::string("LOOKUP(") + k + ",A1:C1,A2:C2)");
    }
    for (const char* k : {"1", "3", "4", "5", "9", "10"}) out.push_back(std::string("MATCH(") + k + ",A5:E5,-1)");
    for (const char* k : {"5", "6", "7", "8", "9"}) out.push_back(std::string("MATCH(") + k + ",A6:D6,-1)");
    // Comparisons with both sides equal and one step apart, of every kind of value.
    for (const char* op : {"=", "<>", "<", "<=", ">", ">="})
        for (const char* pair : {"2|2", "1|2", "2|1", "A1|A1", "Z99|Z99", "0.5|0.5", "\"a\"|\"a\"", "\"a\"|\"b\"",
                                 "\"b\"|\"a\"", "H1|H1", "TRUE|TRUE", "FALSE|FALSE", "FALSE|TRUE", "TRUE|FALSE",
                                 "1|\"a\"", "\"a\"|TRUE"}) {
            std::string p = pair;
            size_t bar = p.find('|');
            out.push_back(p.substr(0, bar) + op + p.substr(bar + 1));
        }
    for (const char* k : {"\"apple\"", "\"b\"", "\"cherry\"", "\"zz\""}) {
        out.push_back(std::string("MATCH(") + k + ",H1:H3,0)");
        out.push_back(std::string("LOOKUP(") + k + ",H1:H3)");
    }
    for (const char* a : {"1,\"a\",\"b\"", "2,\"a\",\"b\"", "3,\"a\",\"b\"", "1.5,10,20"})
        out.push_back(std::string("CHOOSE(") + a + ")");
    for (const char* r : {"A1", "C7", "$B$2", "H1:H3"}) {
        out.push_back(std::string("ROW(") + r + ")");
        out.push_back(std::string("COLUMN(") + r + ")");
    }
    for (const char* r : {"A1:C2", "$A$1:B5", "C3:A1", "B$2:$D9"}) {
        out.push_back(std::string("ROWS(") + r + ")");
        out.push_back(std::string("COLUMNS(") + r + ")");
        out.push_back(std::string("SUM(") + r + ")");
    }
    out.push_back("INDIRECT(\"B2\",TRUE)");
    out.push_back("ISNUMBER(NOW())");
    out.push_back("AND(RAND()>=0,RAND()<1)");
    // Finance.
    for (const char* a : {"0.05,10,1000", "0.01,360,100000", "0,12,1200", "0.1,2,100,50", "0.1,2,100,0,1"}) {
        out.push_back(std::string("PMT(") + a + ")");
        out.push_back(std::string("FV(") + a + ")");
        out.push_back(std::string("PV(") + a + ")");
    }
    for (const char* a : {"0.05,1,10,1000", "0.05,5,10,1000", "0.1,2,2,100,0,1"}) {
        out.push_back(std::string("IPMT(") + a + ")");
        out.push_back(std::string("PPMT(") + a + ")");
    }
    for (const char* a : {"0.05,-129.5,1000", "0,-10,100", "0.1,-20,100,0,1"}) out.push_back(std::string("NPER(") + a + ")");
    for (const char* a : {"10,-129.5,1000", "12,-100,1000", "5,-300,1000,0,1"}) out.push_back(std::string("RATE(") + a + ")");
    for (const char* a : {"0.1,100,200,300", "0.05,D1:D2", "0,1,2"}) out.push_back(std::string("NPV(") + a + ")");
    for (const char* a : {"1000,100,5", "5000,0,10"}) out.push_back(std::string("SLN(") + a + ")");
    for (const char* a : {"1000,100,5,1", "1000,100,5,5", "5000,0,10,3"}) {
        out.push_back(std::string("SYD(") + a + ")");
        out.push_back(std::string("DDB(") + a + ")");
    }
    out.push_back("IRR(G1:G3,0.1)");
    out.push_back("MIRR(D1:D2,0.05,0.08)");
    out.push_back("DOLLAR(1234.567,1)");
    out.push_back("AREAS(A1:B2)");
    out.push_back("ATAN2(1,2)");
    out.push_back("NA()");
    out.push_back("PI()*2");
    return out;
}

// Where this datasheet gives a different answer from Gnumeric on purpose.
// Each formula here must still differ, so the list stays true.
struct Deliberate {
    const char* formula;
    const char* why;
};
const char* const kDomainError = "an argument outside the function's domain is #VALUE! here, #NUM! in Gnumeric";
const char* const kLogic = "AND and OR count only booleans, IF and NOT want a boolean (numbers are no truth values here)";
const char* const kBlank = "ISBLANK is TRUE unless its argument is a range whose first cell exists";
const char* const kIsRef = "ISREF is TRUE only for a range";
const char* const kMod = "MOD takes the sign of the divisor only: the remainder of the magnitudes, signed like the divisor";
const char* const kModZero = "MOD by 0 is #VALUE! here, #DIV/0! in Gnumeric";
const char* const kLookupMiss = "HLOOKUP and VLOOKUP give #VALUE! when nothing is at or below the key";
const Deliberate kDeliberate[] = {
    {"SQRT(-2.5)", kDomainError}, {"SQRT(-1)", kDomainError}, {"SQRT(-0.5)", kDomainError},
    {"LN(-2.5)", kDomainError}, {"LN(-1)", kDomainError}, {"LN(-0.5)", kDomainError}, {"LN(0)", kDomainError},
    {"LOG10(-2.5)", kDomainError}, {"LOG10(-1)", kDomainError}, {"LOG10(-0.5)", kDomainError},
    {"LOG10(0)", kDomainError}, {"FACT(-1)", kDomainError},
    {"LOG(8,1)", kDomainError}, {"LOG(100,1)", kDomainError}, {"LOG(0.5,1)", kDomainError},
    {"LOG(0,2)", kDomainError}, {"LOG(0,10)", kDomainError}, {"LOG(0,0.5)", kDomainError}, {"LOG(0,1)", kDomainError},
    {"LOG(-8,2)", kDomainError}, {"LOG(-8,10)", kDomainError}, {"LOG(-8,0.5)", kDomainError}, {"LOG(-8,1)", kDomainError},
    {"EXP(100)", "every number is a 32-bit float, and a result past its range is #NUM!"},
    {"FACT(100)", "FACT above 34 (the last factorial a float holds) is #NUM!"},
    {"FACT(-2.5)", "FACT takes whole numbers (Gnumeric extends it with the gamma function)"},
    {"FACT(-0.5)", "FACT takes whole numbers (Gnumeric extends it with the gamma function)"},
    {"FACT(0.5)", "FACT takes whole numbers (Gnumeric extends it with the gamma function)"},
    {"FACT(3.7)", "FACT takes whole numbers (Gnumeric extends it with the gamma function)"},
    {"MOD(-7,3)", kMod}, {"MOD(7,-3)", kMod}, {"MOD(2.5,-3)", kMod},
    {"MOD(-7,0)", kModZero}, {"MOD(7,0)", kModZero}, {"MOD(2.5,0)", kModZero}, {"MOD(0,0)", kModZero},
    {"OR(FALSE,1)", kLogic}, {"AND(0,TRUE)", kLogic}, {"AND(0,1)", kLogic}, {"OR(0,1)", kLogic},
    {"OR(2,FALSE)", kLogic}, {"OR(2,1)", kLogic}, {"OR(A1,FALSE)", kLogic}, {"OR(A1,1)", kLogic},
    {"OR(Z99,1)", kLogic}, {"IF(0,\"yes\",\"no\")", kLogic}, {"IF(2,\"yes\",\"no\")", kLogic},
    {"IF(A1,\"yes\",\"no\")", kLogic}, {"IF(Z99,\"yes\",\"no\")", kLogic}, {"NOT(0)", kLogic}, {"NOT(5)", kLogic},
    {"ISBLANK(A1)", kBlank}, {"ISBLANK(H1)", kBlank}, {"ISBLANK(1/0)", kBlank}, {"ISBLANK(NA())", kBlank},
    {"ISBLANK(TRUE)", kBlank}, {"ISBLANK(\"x\")", kBlank}, {"ISBLANK(5)", kBlank},
    {"ISNUMBER(Z99)", "an empty cell reads as the number 0"},
    {"ISREF(A1)", kIsRef}, {"ISREF(H1)", kIsRef}, {"ISREF(Z99)", kIsRef},
    {"PROPER(\"Hello wORLD\")", "PROPER raises the first letter of each word and leaves the others"},
    {"TRIM(\"  a  b \")", "TRIM keeps one blank at the end of a text that had some"},
    {"LEFT(\"abcd\",0)", "LEFT and RIGHT want a count of at least 1"},
    {"RIGHT(\"abcd\",0)", "LEFT and RIGHT want a count of at least 1"},
    {"SEARCH(\"B\",\"abcdabcd\")", "SEARCH compares case as FIND does"},
    {"SEARCH(\"B\",\"abcdabcd\",3)", "SEARCH compares case as FIND does"},
    {"DATEVALUE(\"1996-07-04\")-DATE(1996,7,4)", "dates are read only in the datasheet's date formats, which have no ISO form"},
    {"HLOOKUP(0,A1:C2,2)", kLookupMiss}, {"VLOOKUP(0,A1:B2,2)", kLookupMiss},
    {"MATCH(100,A1:C1)", "MATCH without a type finds an entry only up to the last one not above the key inside the list; past the end it is #N/A"},
    {"LOOKUP(\"apple\",H1:H3)", "LOOKUP with one range returns the range's last cell"},
    {"LOOKUP(\"b\",H1:H3)", "LOOKUP with one range returns the range's last cell"},
    {"CHOOSE(1.5,10,20)", "CHOOSE wants a whole index"},
    {"ROW(H1:H3)", "ROW and COLUMN take a single reference; a range is #N/A"},
    {"COLUMN(H1:H3)", "ROW and COLUMN take a single reference; a range is #N/A"},
    {"IPMT(0.1,2,2,100,0,1)", "IPMT and PPMT with payments at the start of the period use the datasheet's own formula"},
    {"PPMT(0.1,2,2,100,0,1)", "IPMT and PPMT with payments at the start of the period use the datasheet's own formula"},
    {"DDB(5000,0,10,3)", "DDB wants a salvage above 0"},
    {"DOLLAR(1234.567,1)", "DOLLAR writes a blank after a positive amount, where a negative one has its parenthesis"},
    {"ATAN2(1,2)", "ATAN2 takes y first"},
    {"IRR(E1:E3)", "IRR counts a text among the cash flows as a period without a payment; Gnumeric passes over it"},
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
    std::vector<std::string> formulas(std::begin(kFormulas), std::end(kFormulas));
    for (std::string& f : generated_formulas()) formulas.push_back(f);
    const int n = (int)formulas.size();
    ASSERT_GE(n, 500);
    // The grid: data cells, then one formula per row in column A.
    std::vector<std::vector<std::string>> grid(first_row + n, std::vector<std::string>(8));
    for (auto& d : kData) {
        CellRef r;
        ASSERT_EQ(ds_RefParse(&r, d[0], 0, 0), 0);
        grid[r.row - 1][r.column - 1] = d[1];
    }
    for (int i = 0; i < n; ++i) grid[first_row - 1 + i][0] = "=" + formulas[i];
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
    for (int i = 0; i < n; ++i) ASSERT_TRUE(s.put(1, first_row + i, ("=" + formulas[i]).c_str())) << formulas[i];
    s.recalc();
    int differences = 0;
    for (int i = 0; i < n; ++i) {
        const std::string& formula = formulas[i];
        std::string theirs = first_field(lines[first_row - 1 + i]);
        Cell* c = ds_CellGet(s.store, 1, first_row + i);
        ASSERT_NE(c, nullptr);
        const CellValue* v = c->value;
        ASSERT_NE(v, nullptr) << formula;
        bool same;
        std::string ours;
        if (v->kind == DS_NUMBER) {
            char* end = nullptr;
            double g = strtod(theirs.c_str(), &end);
            same = end && *end == 0 && !theirs.empty() &&
                   std::fabs(v->number - g) <= 2e-6 * std::max(1.0, std::fabs(g)) + 1e-6;
            ours = std::to_string(v->number);
        } else if (v->kind == DS_TEXT) {
            ours = v->text;
            same = ours == theirs;
        } else {
            ours = ds_ValueDisplayText(v, 1, first_row + i, 0, 0, nullptr);
            same = ours == theirs;
        }
        const Deliberate* known = nullptr;
        for (const Deliberate& d : kDeliberate)
            if (formula == d.formula) known = &d;
        if (known) {
            EXPECT_FALSE(same) << formula << " now agrees with Gnumeric; take it off the list of deliberate differences";
            continue;
        }
        if (!same) ++differences;
        EXPECT_TRUE(same) << "{\"" << formula << "\", \"ours " << ours << ", Gnumeric " << theirs << "\"},";
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
