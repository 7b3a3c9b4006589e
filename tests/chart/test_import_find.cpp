// Import of delimited text (real CSV files with quotes, blanks, long lines
// and the like) and find and replace in the text cells.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <unistd.h>
#include <vector>
#include <string>
#include "chart/datasheet/ds_find.h"
#include "chart/datasheet/ds_import.h"
#include "chart/datasheet/ds_sheet.h"
#include "kit/glx_mem.h"
#include "sheet_fixture.h"

namespace {

std::string cell(Datasheet* d, int row, int column) {
    Cell* c = ds_CellGet(d->store, column, row);
    return c ? Sheet::text(c->value) : "<NONE>";
}

std::string write_file(const std::string& name, const std::string& body) {
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp ? tmp : "/tmp") + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(body.data(), 1, body.size(), f);
    fclose(f);
    return path;
}

TEST(Import, CsvWithQuotesBlanksAndLineEnds) {
    Datasheet* d = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
    PrnImportOptions o;
    prn_DefaultOptions(&o);
    o.field_kind = PRN_DELIM_COMMA;
    std::string csv =
        "Region,\"Sales, net\",Units,Note\r\n"
        "North,\"1,234.50\",12,\"said \"\"hi\"\"\"\r\n"
        "South,,7,\"two\nlines\"\r\n"
        "\r\n"
        "East,-3.5e2,\"\",\r\n"
        "West,50%,1/2";
    std::string path = write_file("sales.csv", csv);
    ASSERT_EQ(ds_ImportFile(d, path.c_str(), &o), DS_IMPORT_OK);
    EXPECT_EQ(cell(d, 1, 2), "\"Sales, net\"");
    EXPECT_EQ(cell(d, 2, 2), "1234.5");
    EXPECT_EQ(cell(d, 2, 3), "12");
    EXPECT_EQ(cell(d, 2, 4), "\"said \"\"hi\"\"\"");   // written as formula text: quotes doubled
    EXPECT_EQ(cell(d, 3, 2), "<NONE>");   // a blank field makes no cell
    EXPECT_EQ(cell(d, 3, 4), "\"two\nlines\"");
    EXPECT_EQ(cell(d, 4, 1), "<NONE>");   // an empty line keeps its row
    EXPECT_EQ(cell(d, 5, 1), "\"East\"");
    EXPECT_EQ(cell(d, 5, 2), "-350");
    EXPECT_EQ(cell(d, 5, 3), "<NONE>");   // a quoted empty field makes no cell either
    EXPECT_EQ(cell(d, 6, 2), "0.5");
    float jan2;
    ds_TextToDateTime("1/2", d->store, &jan2, nullptr);
    EXPECT_EQ(ds_CellGet(d->store, 3, 6)->value->number, jan2);
    ds_FreeDatasheet(d);
}

TEST(Import, TabsSemicolonsSpacesAndDecimalCommas) {
    Datasheet* d = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
    PrnImportOptions o;
    prn_DefaultOptions(&o);   // tab
    ASSERT_EQ(ds_ImportText(d, "a\tb\n1\t2.5\n", 10, &o), 0);
    EXPECT_EQ(cell(d, 2, 2), "2.5");
    o.field_kind = PRN_DELIM_SEMICOLON;
    strcpy(o.decimal, ",");
    const char* euro = "x;y\n3,5;1.000\n";
    ASSERT_EQ(ds_ImportText(d, euro, strlen(euro), &o), 0);
    EXPECT_EQ(cell(d, 2, 1), "3.5");
    EXPECT_EQ(cell(d, 1, 1), "\"x\"");
    o.field_kind = PRN_DELIM_SPACE;
    strcpy(o.decimal, ".");
    const char* spaced = "  1   2 3  \n4 5\n";
    ASSERT_EQ(ds_ImportText(d, spaced, strlen(spaced), &o), 0);
    EXPECT_EQ(cell(d, 1, 3), "3");
    EXPECT_EQ(cell(d, 1, 4), "<NONE>");
    EXPECT_EQ(cell(d, 2, 2), "5");
    o.field_kind = PRN_DELIM_CUSTOM;
    strcpy(o.custom, "::");
    const char* custom = "a::b::c";
    ASSERT_EQ(ds_ImportText(d, custom, strlen(custom), &o), 0);
    EXPECT_EQ(cell(d, 1, 3), "\"c\"");
    o.field_kind = PRN_DELIM_NONE;
    ASSERT_EQ(ds_ImportText(d, custom, strlen(custom), &o), 0);
    EXPECT_EQ(cell(d, 1, 1), "\"a::b::c\"");
    ds_FreeDatasheet(d);
}

// Lines far longer than any fixed buffer are read whole.
TEST(Import, LongLinesAndLongFields) {
    Datasheet* d = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
    PrnImportOptions o;
    prn_DefaultOptions(&o);
    o.field_kind = PRN_DELIM_COMMA;
    std::string line, big(5000, 'z');
    for (int c = 1; c <= 400; ++c) line += std::to_string(c * 3) + ",";
    line += big + "\n";
    std::string path = write_file("long.csv", line + line);
    ASSERT_EQ(ds_ImportFile(d, path.c_str(), &o), 0);
    EXPECT_EQ(cell(d, 2, 400), "1200");
    Cell* c = ds_CellGet(d->store, 401, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(strlen(c->value->text), 5000u);
    ds_FreeDatasheet(d);
}

// A failed import says why and leaves the sheet as it was.
TEST(Import, FailuresLeaveTheSheetAsItWas) {
    Datasheet* d = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
    ds_FillSampleData(d, DS_KIND_SERIES);
    CellStore* before = d->store;
    PrnImportOptions o;
    prn_DefaultOptions(&o);
    o.field_kind = PRN_DELIM_COMMA;
    EXPECT_EQ(ds_ImportFile(d, "/nonexistent/file.csv", &o), DS_IMPORT_UNREADABLE);
    std::string wide;
    for (int c = 0; c < 471; ++c) wide += "1,";
    EXPECT_EQ(ds_ImportText(d, wide.data(), wide.size(), &o), DS_IMPORT_TOO_WIDE);
    std::string tall;
    for (int r = 0; r < 1025; ++r) tall += "1\n";
    EXPECT_EQ(ds_ImportText(d, tall.data(), tall.size(), &o), DS_IMPORT_TOO_LONG);
    EXPECT_EQ(d->store, before);
    EXPECT_STREQ(ds_CellText(d, 1, 2), "S_One");
    EXPECT_STREQ(ds_ImportNotice(DS_IMPORT_TOO_WIDE), "IMPORT_TOO_WIDE");
    EXPECT_EQ(ds_ImportNotice(DS_IMPORT_OK), nullptr);
    std::string exact;
    for (int r = 0; r < 1024; ++r) exact += "1\n";
    EXPECT_EQ(ds_ImportText(d, exact.data(), exact.size(), &o), DS_IMPORT_OK);
    ds_FreeDatasheet(d);
}

// Random grids (fixed seed) of texts with delimiters, quotes, line ends
// and blanks inside, empty fields, long fields and numbers, written as CSV
// and imported again: every cell holds what the grid held.  Where
// Gnumeric's ssconvert is installed, the same grid as a real spreadsheet
// writes it (its own quoting and line ends) imports to the same cells.
// What a spreadsheet makes of a byte-order mark, quoted empty fields, line
// ends inside quotes and the line ends of other systems, with the default
// options (the line feed as the record delimiter).  Each file is also read
// by Gnumeric where it is installed, and its cells must be the same.
TEST(Import, ByteOrderMarksEmptyQuotesAndEveryLineEnd) {
    struct FileCase {
        const char* name;
        std::string body;
        std::vector<std::vector<std::string>> want;   // texts as Sheet::text writes them; "" no cell
    };
    const FileCase cases[] = {
        {"bom.csv", "\xEF\xBB\xBFName,Value\r\nx,1\r\n", {{"\"Name\"", "\"Value\""}, {"\"x\"", "1"}}},
        {"quoted-empty.csv", "a,\"\",c\n\"\",2,\n", {{"\"a\"", "", "\"c\""}, {"", "2", ""}}},
        {"crlf-in-quotes.csv", "\"one\r\ntwo\",3\r\nz,4\r\n", {{"\"one\ntwo\"", "3"}, {"\"z\"", "4"}}},
        {"cr-only.csv", "h1,h2\r1,2\r3,4\r", {{"\"h1\"", "\"h2\""}, {"1", "2"}, {"3", "4"}}},
        {"mixed.csv", "a,1\rb,2\nc,3\r\n", {{"\"a\"", "1"}, {"\"b\"", "2"}, {"\"c\"", "3"}}},
    };
    bool have_ssconvert = access("/usr/bin/ssconvert", X_OK) == 0;
    for (const FileCase& fc : cases) {
        std::vector<std::string> files = {write_file(fc.name, fc.body)};
        if (have_ssconvert) {
            std::string real = files[0] + ".real.csv";
            std::string cmd = "ssconvert '" + files[0] + "' '" + real + "' >/dev/null 2>&1";
            ASSERT_EQ(system(cmd.c_str()), 0) << fc.name;
            files.push_back(real);
        }
        for (const std::string& f : files) {
            Datasheet* d = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
            PrnImportOptions o;
            prn_DefaultOptions(&o);
            o.field_kind = PRN_DELIM_COMMA;
            ASSERT_EQ(ds_ImportFile(d, f.c_str(), &o), DS_IMPORT_OK) << f;
            for (size_t r = 0; r < fc.want.size(); ++r)
                for (size_t c = 0; c < fc.want[r].size(); ++c) {
                    const std::string& want = fc.want[r][c];
                    EXPECT_EQ(cell(d, (int)r + 1, (int)c + 1), want.empty() ? "<NONE>" : want)
                        << f << " row " << r + 1 << " column " << c + 1;
                }
            EXPECT_EQ(cell(d, (int)fc.want.size() + 1, 1), "<NONE>") << f;
            ds_FreeDatasheet(d);
            remove(f.c_str());
        }
    }
    if (!have_ssconvert) GTEST_SKIP() << "ssconvert (Debian's gnumeric) is not installed; checked against the expected cells only";
}

TEST(Import, RandomCsvAgainstAModelAndARealSpreadsheet) {
    std::mt19937 rng(133);
    const std::string pieces[] = {"ab", "cd", "x y", ",", "\"", "\"\"", "\n", "z", "q;r", "\t", "w"};
    auto text = [&]() {
        std::string t;
        int n = 1 + (int)(rng() % 5);
        for (int i = 0; i < n; ++i) t += pieces[rng() % std::size(pieces)];
        if (rng() % 40 == 0) t += std::string(3000 + rng() % 2000, 'L');
        // No blanks at either end (spreadsheets trim them) and a letter
        // first, so no text reads as a number, a date or a formula.
        while (!t.empty() && (t.back() == ' ' || t.back() == '\n' || t.back() == '\t')) t.pop_back();
        return "k" + t + "k";
    };
    bool have_ssconvert = access("/usr/bin/ssconvert", X_OK) == 0;
    for (int round = 0; round < 3; ++round) {
        int rows = 2 + (int)(rng() % 30), columns = 1 + (int)(rng() % (round == 2 ? 200 : 12));
        std::vector<std::vector<std::string>> grid((size_t)rows, std::vector<std::string>((size_t)columns));
        std::string csv;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                std::string& v = grid[(size_t)r][(size_t)c];
                int kind = (int)(rng() % 4);
                if (r == 0 && c == 0) kind = 2;   // a spreadsheet writes its used range from its first cell
                if (kind == 1) v = text();
                else if (kind == 2) v = std::to_string((int)(rng() % 100000) - 50000);
                else if (kind == 3) v = std::to_string((int)(rng() % 1000)) + ".5";
                if (c) csv += ",";
                if (kind == 1) {
                    csv += "\"";
                    for (char ch : v) csv += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                    csv += "\"";
                } else {
                    csv += v;
                }
            }
            csv += rng() % 2 ? "\r\n" : "\n";
        }
        std::vector<std::string> files = {write_file("random.csv", csv)};
        if (have_ssconvert) {
            std::string real = files[0] + ".real.csv";
            std::string cmd = "ssconvert '" + files[0] + "' '" + real + "' >/dev/null 2>&1";
            ASSERT_EQ(system(cmd.c_str()), 0);
            files.push_back(real);
        }
        for (const std::string& f : files) {
            Datasheet* d = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
            PrnImportOptions o;
            prn_DefaultOptions(&o);
            o.field_kind = PRN_DELIM_COMMA;
            ASSERT_EQ(ds_ImportFile(d, f.c_str(), &o), DS_IMPORT_OK) << f;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) {
                    const std::string& want = grid[(size_t)r][(size_t)c];
                    Cell* cell = ds_CellGet(d->store, c + 1, r + 1);
                    if (want.empty()) {
                        ASSERT_EQ(cell, nullptr) << f << " at " << c + 1 << "," << r + 1;
                        continue;
                    }
                    ASSERT_NE(cell, nullptr) << f << " at " << c + 1 << "," << r + 1;
                    if (want[0] == 'k') {
                        ASSERT_EQ(cell->value->kind, (uint32_t)DS_TEXT);
                        ASSERT_EQ(std::string(cell->value->text), want) << f << " at " << c + 1 << "," << r + 1;
                    } else {
                        ASSERT_EQ(cell->value->kind, (uint32_t)DS_NUMBER) << want;
                        ASSERT_EQ(cell->value->number, (float)std::stod(want));
                    }
                }
            ds_FreeDatasheet(d);
            remove(f.c_str());
        }
    }
}

TEST(Find, WalksTheTextCellsFromTheFindPosition) {
    Datasheet* d = ds_DatasheetNew(DS_KIND_TABLE, nullptr);
    DsFindMatch m{};
    EXPECT_EQ(ds_FindText(d, nullptr, "x", 0, 0, 1, &m), 0);
    ds_SetCell(d, DS_TEXT, 2, 5, "an apple and an Apple", 0);
    ds_SetCell(d, DS_TEXT, 3, 1, "apple pie", 0);
    ds_SetCell(d, DS_NUMBER, 1, 1, nullptr, 12);   // numbers are never matched
    ASSERT_EQ(ds_FindText(d, d, "apple", 0, 0, 1, &m), 1);
    EXPECT_EQ(m.row, 2);
    EXPECT_EQ(m.column, 5);
    EXPECT_EQ(m.match, 3);
    EXPECT_EQ(m.owner, d);
    ASSERT_EQ(ds_FindText(d, d, "apple", 0, 0, 0, &m), 1);
    EXPECT_EQ(m.row, 3);   // case matters: "Apple" is passed over
    EXPECT_EQ(ds_FindText(d, d, "apple", 0, 0, 0, &m), 0);
    ASSERT_EQ(ds_FindText(d, d, "APPLE", 1, 0, 1, &m), 1);
    ASSERT_EQ(ds_FindText(d, d, "APPLE", 1, 0, 0, &m), 1);
    EXPECT_EQ(m.match, 16);
    EXPECT_EQ(ds_FindText(d, d, "1", 0, 0, 1, &m), 0);
    EXPECT_EQ(ds_FindText(d, d, "app", 0, 1, 1, &m), 0);   // whole words only
    // Word mode.
    ds_SetCell(d, DS_TEXT, 4, 1, "two   words", 0);
    d->find_row = 4;
    d->find_column = 1;
    d->find_offset = 0;
    ASSERT_EQ(ds_FindText(d, d, nullptr, 0, 0, 0, &m), 1);
    EXPECT_STREQ(m.word, "two");
    glx_MemFree(m.word);
    ASSERT_EQ(ds_FindText(d, d, nullptr, 0, 0, 0, &m), 1);
    EXPECT_STREQ(m.word, "words");
    glx_MemFree(m.word);
    EXPECT_EQ(ds_FindText(d, d, nullptr, 0, 0, 0, &m), 0);
    // The matched cell becomes a number between two searches: the next
    // text cell is searched from its beginning.
    ds_SetCell(d, DS_TEXT, 6, 1, "an apple", 0);
    ds_SetCell(d, DS_TEXT, 6, 2, "apple", 0);
    d->find_row = 6;
    d->find_column = 1;
    d->find_offset = 0;
    ASSERT_EQ(ds_FindText(d, d, "apple", 0, 0, 0, &m), 1);
    EXPECT_EQ(m.match, 3);
    ds_SetCell(d, DS_NUMBER, 6, 1, nullptr, 7);
    ASSERT_EQ(ds_FindText(d, d, "apple", 0, 0, 0, &m), 1);
    EXPECT_EQ(m.column, 2);
    EXPECT_EQ(m.match, 0);
    ds_FreeDatasheet(d);
}

// The find tool's own rules over cells in any language: case folded for
// every letter, words bounded by white space and punctuation (the
// apostrophe is a word character), positions counted in characters.
TEST(Find, CellsAreSearchedByCharactersWithTheFindToolsRules) {
    const struct {
        const char* text;
        const char* find;
        int fold, whole;
        int match;   // -1: not found
    } rows[] = {
        {"un \xc3\x89lan vif", "\xc3\xa9lan", 1, 0, 3},   // "un Élan vif", "élan"
        {"un \xc3\x89lan vif", "\xc3\xa9lan", 0, 0, -1},
        {"caf\xc3\xa9 cr\xc3\xa8me", "caf", 0, 1, -1},      // "café crème": no word "caf"
        {"caf\xc3\xa9 cr\xc3\xa8me", "cr\xc3\xa8me", 0, 1, 5},
        {"x_y", "y", 0, 1, 2},                                // '_' is punctuation
        {"cat's cat", "cat", 0, 1, 6},
        {"\xc3\xa9 a", "a", 0, 0, 2},
    };
    for (const auto& row : rows) {
        Datasheet* d = ds_DatasheetNew(DS_KIND_TABLE, nullptr);
        ds_SetCell(d, DS_TEXT, 2, 2, row.text, 0);
        DsFindMatch m{};
        const int found = ds_FindText(d, d, row.find, row.fold, row.whole, 1, &m);
        EXPECT_EQ(found, row.match >= 0 ? 1 : 0) << row.text << " / " << row.find;
        if (found) {
            EXPECT_EQ(m.match, row.match) << row.text << " / " << row.find;
        }
        ds_FreeDatasheet(d);
    }
    // Words and a replacement in a text beyond ASCII.
    Datasheet* d = ds_DatasheetNew(DS_KIND_TABLE, nullptr);
    ds_SetCell(d, DS_TEXT, 2, 2, "na\xc3\xaf" "ve id\xc3\xa9" "e", 0);   // "naïve idée"
    DsFindMatch m{};
    ASSERT_EQ(ds_FindText(d, d, nullptr, 0, 0, 1, &m), 1);
    EXPECT_STREQ(m.word, "na\xc3\xaf" "ve");
    glx_MemFree(m.word);
    ASSERT_EQ(ds_FindText(d, d, nullptr, 0, 0, 0, &m), 1);
    EXPECT_STREQ(m.word, "id\xc3\xa9" "e");
    EXPECT_EQ(m.match, 6);
    glx_MemFree(m.word);
    ASSERT_EQ(ds_FindText(d, d, "ID\xc3\x89" "E", 1, 1, 1, &m), 1);
    ASSERT_EQ(ds_ReplaceText(d, &m, "ID\xc3\x89" "E", "\xc3\xa2me"), 0);
    EXPECT_STREQ(ds_CellText(d, 2, 2), "na\xc3\xaf" "ve \xc3\xa2me");
    ds_FreeDatasheet(d);
}

// A replacement that contains the searched text is passed over: replace
// all ends.  A formula keeps being a formula.
TEST(Find, ReplaceKeepsFormulasAndReplaceAllEnds) {
    Datasheet* d = ds_DatasheetNew(DS_KIND_TABLE, nullptr);
    ds_SetCell(d, DS_TEXT, 1, 1, "a-a", 0);
    ds_SetCell(d, DS_TEXT, 2, 1, "banana", 0);
    EXPECT_EQ(ds_ReplaceAll(d, "a", "aa", 0, 0), 5);
    EXPECT_STREQ(ds_CellText(d, 1, 1), "aa-aa");
    EXPECT_STREQ(ds_CellText(d, 2, 1), "baanaanaa");

    Cell* f = ds_CellNew();
    f->content = ds_ParseFormula("\"good \"&\"day\"", 2, 1);
    ds_CellPut(d->store, 2, 1, f);
    ds_CellEvaluate(f, d->store);
    DsFindMatch m{};
    ASSERT_EQ(ds_FindText(d, d, "day", 0, 0, 1, &m), 1);
    EXPECT_EQ(m.column, 2);
    // A formula whose value is a text is found in its value but not
    // replaced: it keeps its formula and the search moves on.
    ASSERT_EQ(ds_ReplaceText(d, &m, "day", "night"), -1);
    Cell* now = ds_CellGet(d->store, 2, 1);
    EXPECT_EQ(now->content->kind, (uint32_t)DS_CALL);
    EXPECT_STREQ(ds_CellText(d, 1, 2), "good day");
    EXPECT_STREQ(ds_CellDisplayText(now, 1, 0), "\"good \"&\"day\"");
    // Neither a text constant, a reference nor a function name of a
    // formula that reads like the searched text is edited.
    struct Row {
        const char* formula;
        const char* find;
        const char* with;
        int replaced;
        const char* value;
    } rows[] = {
        {"A4&\"A\"", "A", "Z", -1, "qA"},
        {"A4&\"say \"\"A\"\"\"", "A", "Z", -1, "qsay \"A\""},
        {"UPPER(A4)", "Q", "Z", -1, "Q"},
        // The constant's text twice in the value: no constant stands for
        // the match's place.
        {"\"ab\"&\"ab\"", "ab", "XY", -1, "abab"},
    };
    ds_SetCell(d, DS_TEXT, 4, 1, "q", 0);
    for (const Row& row : rows) {
        Cell* g = ds_CellNew();
        g->content = ds_ParseFormula(row.formula, 2, 4);
        ASSERT_NE(g->content, nullptr) << row.formula;
        ds_CellPut(d->store, 2, 4, g);
        ds_CellEvaluate(g, d->store);
        d->find_row = 4;
        d->find_column = 2;
        d->find_offset = 0;
        ASSERT_EQ(ds_FindText(d, d, row.find, 0, 0, 0, &m), 1) << row.formula;
        ASSERT_EQ(m.column, 2) << row.formula;
        EXPECT_EQ(ds_ReplaceText(d, &m, row.find, row.with), row.replaced) << row.formula;
        EXPECT_STREQ(ds_CellText(d, 4, 2), row.value) << row.formula;
        EXPECT_EQ(ds_CellGet(d->store, 2, 4)->content->kind, (uint32_t)DS_CALL) << row.formula;
    }
    // Replacing in a text constant, then searching again, goes on behind it.
    // Replace All over a formula whose value grows with each replacement
    // ends: the formula is passed over.
    {
        Cell* r = ds_CellNew();
        r->content = ds_ParseFormula("REPT(\"a\",2)", 3, 5);
        ds_CellPut(d->store, 3, 5, r);
        ds_CellEvaluate(r, d->store);
        ds_ReplaceAll(d, "a", "aa", 0, 0);
        EXPECT_STREQ(ds_CellText(d, 5, 3), "aa");
    }
    ds_SetCell(d, DS_TEXT, 3, 1, "cat cat", 0);
    d->find_row = 3;
    d->find_column = 1;
    d->find_offset = 0;
    ASSERT_EQ(ds_FindText(d, d, "cat", 0, 0, 0, &m), 1);
    ASSERT_EQ(ds_ReplaceText(d, &m, "cat", "catcat"), 0);
    EXPECT_STREQ(ds_CellText(d, 3, 1), "catcat cat");
    ASSERT_EQ(ds_FindText(d, d, "cat", 0, 0, 0, &m), 1);
    EXPECT_EQ(m.match, 7);
    EXPECT_EQ(ds_ReplaceText(d, nullptr, "a", "b"), -1);
    ds_FreeDatasheet(d);
}

}  // namespace
