// sheet_fixture.h - a small cell store that tests fill from texts: "=..."
// is a formula, a text that reads as a number is a number, anything else a
// text.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include "chart/datasheet/datasheet.h"
#include "kit/glx_mem.h"

// Every formula the engine accepts writes back as text that reads as the
// same tree, and writing that tree again gives the same text.  The fixture
// checks it for every formula a test puts or evaluates, so every case
// table of the datasheet's tests is a case of the round trip too.
inline void expect_round_trip(const char* formula, const CellValue* tree, int column, int row) {
    char buf[4096];
    char* p = buf;
    ASSERT_EQ(ds_ValueToText(tree, &p, buf + sizeof buf, column, row, 0, 1, 0), 0) << formula;
    std::string first = buf;
    CellValue* again = ds_ParseFormula(first.c_str(), column, row);
    ASSERT_NE(again, nullptr) << formula << " written as " << first;
    EXPECT_TRUE(ds_ValueEqual(tree, again)) << formula << " written as " << first;
    p = buf;
    EXPECT_EQ(ds_ValueToText(again, &p, buf + sizeof buf, column, row, 0, 1, 0), 0) << formula;
    EXPECT_EQ(std::string(buf), first) << formula;
    ds_ValueFree(again);
}

struct Sheet {
    CellStore* store = ds_SheetNew();
    ~Sheet() { ds_SheetFree(store); }

    // Puts a cell; returns false when the store refused it.
    bool put(int column, int row, const char* entry) {
        Cell* cell = ds_CellNew();
        if (!cell) return false;
        if (entry[0] == '=') {
            cell->content = ds_ParseFormula(entry + 1, column, row);
            if (cell->content) expect_round_trip(entry + 1, cell->content, column, row);
        } else {
            float number;
            char* end = nullptr;
            double d = strtod(entry, &end);
            if (*entry && end && *end == 0) cell->content = ds_ValueNewNumber(d);
            else if (ds_TextToNumber(entry, store, &number, nullptr) == 0) cell->content = ds_ValueNewNumber(number);
            else cell->content = ds_ValueCopyText(entry);
        }
        if (!cell->content || ds_CellPut(store, column, row, cell) != 0) {
            ds_CellFree(cell);
            return false;
        }
        return true;
    }
    bool put(const char* a1, const char* entry) {
        CellRef r;
        if (ds_RefParse(&r, a1, 0, 0) != 0) return false;
        return put(r.column, r.row, entry);
    }
    void recalc() { ds_SheetRecalc(store); }

    // The value of a formula evaluated at (column, row), as formula text
    // (texts quoted), after a full recalculation of the sheet.
    std::string eval(const char* formula, int column = 26, int row = 1000) {
        CellValue* tree = ds_ParseFormula(formula, column, row);
        if (!tree) return "<PARSE>";
        expect_round_trip(formula, tree, column, row);
        recalc();
        CellValue* v = ds_Evaluate(tree, column, row, store, 1);
        std::string s = text(v);
        ds_ValueFree(v);
        ds_ValueFree(tree);
        return s;
    }
    double number(const char* formula, int column = 26, int row = 1000) {
        CellValue* tree = ds_ParseFormula(formula, column, row);
        if (!tree) return -12345.678;
        expect_round_trip(formula, tree, column, row);
        recalc();
        CellValue* v = ds_Evaluate(tree, column, row, store, 1);
        double d = v && v->kind == DS_NUMBER ? v->number : -12345.678;
        ds_ValueFree(v);
        ds_ValueFree(tree);
        return d;
    }
    std::string value(const char* a1) {
        CellRef r;
        if (ds_RefParse(&r, a1, 0, 0) != 0) return "<REF>";
        Cell* c = ds_CellGet(store, r.column, r.row);
        if (!c) return "<NONE>";
        return text(c->value);
    }
    static std::string text(const CellValue* v) {
        char buf[2048];
        char* p = buf;
        if (ds_ValueToText(v, &p, buf + sizeof buf, 1, 1, 0, 1, 0) != 0) return "<TOOLONG>";
        return buf;
    }
};

// The formula text of a parsed tree written back (origin (3, 3)).
inline std::string reprint(const char* formula, int column = 3, int row = 3) {
    CellValue* v = ds_ParseFormula(formula, column, row);
    if (!v) return "<PARSE>";
    expect_round_trip(formula, v, column, row);
    char buf[1024];
    char* p = buf;
    std::string s = ds_ValueToText(v, &p, buf + sizeof buf, column, row, 0, 1, 0) == 0 ? buf : "<TOOLONG>";
    ds_ValueFree(v);
    return s;
}
