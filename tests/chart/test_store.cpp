// The cell store: used range, puts and takes, widths, formats, names,
// copies, recalculation, and inserting and deleting columns and rows
// against a model of the references.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>
#include <random>
#include <string>
#include "sheet_fixture.h"

namespace {

TEST(CellStore, EmptyStoreAndTheUsedRange) {
    Sheet s;
    EXPECT_TRUE(ds_SheetIsEmpty(s.store));
    EXPECT_EQ(ds_CellGet(s.store, 1, 1), nullptr);
    EXPECT_EQ(ds_CellGet(s.store, 0, 0), nullptr);
    ASSERT_TRUE(s.put(3, 2, "x"));
    ASSERT_TRUE(s.put(1, 5, "y"));
    EXPECT_EQ(s.store->used.first.column, 1);
    EXPECT_EQ(s.store->used.first.row, 2);
    EXPECT_EQ(s.store->used.second.column, 3);
    EXPECT_EQ(s.store->used.second.row, 5);
    ds_CellDelete(s.store, 3, 2);
    EXPECT_EQ(s.store->used.first.row, 5);
    EXPECT_EQ(s.store->used.second.column, 1);
    ds_CellDelete(s.store, 1, 5);
    EXPECT_TRUE(ds_SheetIsEmpty(s.store));
    EXPECT_EQ(s.store->used.first.column, 470);
    EXPECT_EQ(s.store->used.first.row, 1024);
    EXPECT_EQ(s.store->used.second.column, 1);
    EXPECT_EQ(s.store->used.second.row, 1);
}

// A put outside columns 1..470 and rows 1..1024 is refused; the cell does
// not land on an edge cell.
TEST(CellStore, PutsOutsideTheLimitsAreRefused) {
    Sheet s;
    const int bad[][2] = {{500, 0}, {0, 1}, {471, 1}, {1, 1025}, {-3, 4}};
    for (auto& a : bad) {
        Cell* c = ds_CellNew();
        c->content = ds_ValueNewNumber(1);
        EXPECT_EQ(ds_CellPut(s.store, a[0], a[1], c), -1);
        ds_CellFree(c);
    }
    EXPECT_TRUE(ds_SheetIsEmpty(s.store));
    EXPECT_TRUE(s.put(470, 1024, "edge"));
    EXPECT_NE(ds_CellGet(s.store, 470, 1024), nullptr);
}

// Inserting or deleting a column or row outside the sheet is refused and
// changes nothing.
TEST(CellStore, InsertsAndDeletesOutsideTheLimitsAreRefused) {
    Sheet s;
    s.put("B2", "1");
    s.put("C3", "=B2");
    struct Case { int (*op)(CellStore*, int); int at; };
    const Case cases[] = {
        {ds_InsertColumn, 0}, {ds_InsertColumn, 471}, {ds_InsertColumn, -5},
        {ds_DeleteColumn, 0}, {ds_DeleteColumn, 471}, {ds_InsertRow, 0},
        {ds_InsertRow, 1025}, {ds_DeleteRow, 0}, {ds_DeleteRow, 1025}, {ds_DeleteRow, 40000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.op(s.store, c.at), -1) << c.at;
        EXPECT_NE(ds_CellGet(s.store, 2, 2), nullptr);
        EXPECT_EQ(ds_SheetCellCount(s.store), 2u);
        EXPECT_EQ(s.store->used.first.column, 2);
        EXPECT_EQ(s.store->used.second.row, 3);
    }
    s.recalc();
    EXPECT_EQ(s.value("C3"), "1");
}

TEST(CellStore, ASecondPutReplacesTheFirst) {
    Sheet s;
    s.put(2, 2, "first");
    s.put(2, 2, "second");
    EXPECT_EQ(ds_SheetCellCount(s.store), 1u);
    EXPECT_STREQ(ds_CellGet(s.store, 2, 2)->content->text, "second");
}

TEST(CellStore, WidthsFormatsAndNames) {
    Sheet s;
    EXPECT_EQ(ds_ColumnWidth(s.store, 4), 10);
    ds_SetColumnWidth(s.store, 4, 17);
    EXPECT_EQ(ds_ColumnWidth(s.store, 4), 17);
    ds_SetColumnWidth(s.store, 4, 10);
    EXPECT_EQ(s.store->widths->count, 0u);

    EXPECT_EQ(ds_FormatAdd(s.store, "0.000"), 0);
    EXPECT_EQ(ds_FormatAdd(s.store, "0.00"), 0);   // built in: not added
    EXPECT_EQ(s.store->formats->count, 1);
    s.put(1, 1, "5");
    Cell* c = ds_CellGet(s.store, 1, 1);
    ds_CellSetFormat(c, s.store, "0.000");
    EXPECT_EQ(ds_FormatRemove(s.store, "0.000"), -1);
    ds_CellSetFormat(c, s.store, "General");
    EXPECT_EQ(c->format, nullptr);
    EXPECT_EQ(ds_FormatRemove(s.store, "0.000"), 0);
    EXPECT_EQ(s.store->formats->count, 0);

    EXPECT_EQ(ds_IsValidName("Total"), 1);
    EXPECT_EQ(ds_IsValidName("_x1"), 1);
    EXPECT_EQ(ds_IsValidName("sum"), 0);
    EXPECT_EQ(ds_IsValidName("B3"), 0);
    EXPECT_EQ(ds_IsValidName("R"), 0);
    EXPECT_EQ(ds_IsValidName("1a"), 0);
    ds_NameDefine(s.store, "Rate", ds_ValueNewNumber(0.5));
    EXPECT_EQ(s.eval("Rate*4"), "2");
    ds_NameDefine(s.store, "Rate", ds_ValueNewNumber(0.25));   // the old value is freed
    EXPECT_EQ(s.eval("Rate*4"), "1");
}

// A defined name that names itself, directly or through another, is an
// error value, not an endless recursion.
TEST(CellStore, SelfReferringNamesAreErrors) {
    Sheet s;
    ds_NameDefine(s.store, "Loop", ds_ParseFormula("Loop+1", 0, 0));
    ds_NameDefine(s.store, "Ping", ds_ParseFormula("Pong", 0, 0));
    ds_NameDefine(s.store, "Pong", ds_ParseFormula("Ping", 0, 0));
    EXPECT_EQ(s.eval("Loop"), "#VALUE!");
    EXPECT_EQ(s.eval("Ping"), "#NAME?");
    EXPECT_EQ(s.eval("Missing"), "#NAME?");
}

TEST(CellStore, CopiesAreDeep) {
    Sheet s;
    s.put(1, 1, "2");
    s.put(2, 1, "=A1*3");
    ds_SetColumnWidth(s.store, 2, 20);
    ds_NameDefine(s.store, "Two", ds_ValueNewNumber(2));
    s.recalc();
    CellStore* c = ds_SheetCopy(s.store);
    ASSERT_NE(c, nullptr);
    ds_CellDelete(s.store, 2, 1);
    Cell* b1 = ds_CellGet(c, 2, 1);
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(Sheet::text(b1->value), "6");
    EXPECT_EQ(ds_ColumnWidth(c, 2), 20);
    EXPECT_NE(ds_NameFind(c, "Two"), nullptr);
    EXPECT_EQ(c->generation, s.store->generation);
    ds_SheetFree(c);
}

TEST(CellStore, RecalculationSettlesOrStopsAfterTheLimit) {
    Sheet s;
    s.put(1, 1, "=A2+1");
    s.put(1, 2, "=A3+1");
    s.put(1, 3, "5");
    s.recalc();
    EXPECT_EQ(s.value("A1"), "7");
    EXPECT_EQ(s.store->status & 1, 0);
    // Two cells that refer to each other never settle.
    s.put(3, 1, "=C2+1");
    s.put(3, 2, "=C1+1");
    s.recalc();
    EXPECT_EQ(s.store->status & 1, 1);
    EXPECT_EQ(s.store->iteration, 20);
}

// A chain of references deeper than the evaluator follows in one go still
// reaches its values over the passes of the recalculation, without
// exhausting the stack.
TEST(CellStore, LongChainsOfReferencesSettle) {
    Sheet s;
    const int n = 1024;
    for (int r = 1; r < n; ++r) {
        char f[32];
        snprintf(f, sizeof f, "=A%d+1", r + 1);
        ASSERT_TRUE(s.put(1, r, f));
    }
    s.put(1, n, "1");
    s.recalc();
    EXPECT_EQ(s.store->status & 1, 0);
    EXPECT_EQ(s.value("A1"), std::to_string(n));
}

// Chains far longer than the evaluator nests, through the sheet in column
// order, against it, and through the cells in a random order: each settles
// in the first pass to the value of its length, whatever the order.
TEST(CellStore, ChainsAsLongAsTheSheetHoldsSettle) {
    auto address = [](int i) { return std::make_pair(1 + i / 1024, 1 + i % 1024); };
    std::mt19937 rng(63);
    for (int kind = 0; kind < 3; ++kind) {
        const int n = kind == 2 ? 20000 : 13000;
        std::vector<int> order(n);
        for (int i = 0; i < n; ++i) order[i] = kind == 1 ? n - 1 - i : i;
        if (kind == 2) std::shuffle(order.begin(), order.end(), rng);
        Sheet s;
        // order[k] holds the formula "the cell of order[k+1], plus 1".
        for (int k = 0; k + 1 < n; ++k) {
            auto [c, r] = address(order[k]);
            auto [nc, nr] = address(order[k + 1]);
            std::string f = std::string("=") + ds_ColumnName(nc) + std::to_string(nr) + "+1";
            ASSERT_TRUE(s.put(c, r, f.c_str()));
        }
        auto [lc, lr] = address(order[n - 1]);
        ASSERT_TRUE(s.put(lc, lr, "1"));
        s.recalc();
        EXPECT_EQ(s.store->status & 1, 0) << kind;
        EXPECT_LE(s.store->iteration, 1) << kind;   // one pass, and one that finds nothing changed
        auto [fc, fr] = address(order[0]);
        Cell* first = ds_CellGet(s.store, fc, fr);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(Sheet::text(first->value), std::to_string(n)) << kind;
        auto [mc, mr] = address(order[n / 2]);
        EXPECT_EQ(Sheet::text(ds_CellGet(s.store, mc, mr)->value), std::to_string(n - n / 2)) << kind;
    }
}

// A true cycle never settles and says so: its cells and the cells fed by
// them show #REF! (not the number the last pass left); cells beside them,
// and a formula that reads the cycle without following it, keep their
// values; a chain that only reaches a cycle's value settles once the cycle
// is broken.
TEST(CellStore, ACycleIsReportedAndBreakingItSettles) {
    Sheet s;
    s.put("A1", "=A2+1");
    s.put("A2", "=A3+1");
    s.put("A3", "=A1+1");
    s.put("B1", "=SUM(A1:A3)");
    s.put("C1", "5");
    s.put("C2", "=C1*2");
    s.put("C3", "=ISERROR(A1)");
    s.recalc();
    EXPECT_EQ(s.store->status & 1, 1);
    for (const char* cell : {"A1", "A2", "A3", "B1"}) EXPECT_EQ(s.value(cell), "#REF!") << cell;
    EXPECT_EQ(s.value("C1"), "5");
    EXPECT_EQ(s.value("C2"), "10");
    EXPECT_EQ(s.value("C3"), "TRUE");
    // Recalculated again as it stands: still reported, still #REF!.
    s.recalc();
    EXPECT_EQ(s.store->status & 1, 1);
    EXPECT_EQ(s.value("A1"), "#REF!");
    EXPECT_EQ(s.value("C2"), "10");
    s.put("A3", "7");
    s.recalc();
    EXPECT_EQ(s.store->status & 1, 0);
    EXPECT_EQ(s.value("A1"), "9");
    EXPECT_EQ(s.value("B1"), "24");
}

TEST(CellStore, InsertFindsTheLastColumnOrRowInUse) {
    Sheet s;
    s.put(470, 1, "x");
    EXPECT_EQ(ds_InsertColumn(s.store, 3), -1);
    EXPECT_NE(ds_CellGet(s.store, 470, 1), nullptr);
    s.put(1, 1024, "y");
    EXPECT_EQ(ds_InsertRow(s.store, 5), -1);
    EXPECT_NE(ds_CellGet(s.store, 1, 1024), nullptr);
}

TEST(CellStore, InsertingAColumnMovesCellsAndReferences) {
    Sheet s;
    s.put("B5", "2");
    s.put("D5", "4");
    s.put("E5", "=B5");
    s.put("E6", "=D5");
    s.put("E7", "=$D$5");
    s.put("E8", "=$B$5");
    ASSERT_EQ(ds_InsertColumn(s.store, 3), 0);
    Cell* f5 = ds_CellGet(s.store, 6, 5);
    ASSERT_NE(f5, nullptr);
    EXPECT_EQ(f5->content->range.first.column, -4);   // still B5
    EXPECT_EQ(s.value("F5"), "2");
    EXPECT_EQ(s.value("F6"), "4");                     // D5's cell moved to E5
    EXPECT_EQ(ds_CellGet(s.store, 6, 6)->content->range.first.column, -1);
    EXPECT_EQ(s.value("F7"), "4");
    EXPECT_EQ(ds_CellGet(s.store, 6, 7)->content->range.first.column, 5);
    EXPECT_EQ(ds_CellGet(s.store, 6, 8)->content->range.first.column, 2);
}

// A reference to a deleted column or row becomes #REF!; a range loses the
// deleted line and keeps the rest.
TEST(CellStore, DeletedReferencesBecomeErrors) {
    Sheet s;
    s.put("B1", "1");
    s.put("C1", "2");
    s.put("D1", "3");
    s.put("A3", "=C1");
    s.put("A4", "=SUM(B1:D1)");
    s.put("A5", "=SUM(C1:C1)");
    s.put("A6", "=$C$1*2");
    s.recalc();
    ASSERT_EQ(ds_DeleteColumn(s.store, 3), 0);
    EXPECT_EQ(s.value("A3"), "#REF!");
    EXPECT_EQ(s.value("A4"), "4");
    EXPECT_EQ(s.value("A5"), "0");   // SUM of #REF! skips it
    EXPECT_EQ(s.value("A6"), "#VALUE!");
    char buf[128];
    char* p = buf;
    ds_ValueToText(ds_CellGet(s.store, 1, 6)->content, &p, buf + sizeof buf, 1, 6, 0, 1, 0);
    EXPECT_STREQ(buf, "#REF!*2");
    ASSERT_EQ(ds_DeleteRow(s.store, 1), 0);
    EXPECT_EQ(s.value("A2"), "#REF!");   // the old A3, moved up
    EXPECT_EQ(s.value("A3"), "0");       // the old A4: its range lay in the deleted row
}

// Random inserts and deletes of columns and rows: every formula cell holds
// one reference, and a model keeps where that reference's target cell went
// (or that it was deleted).  After each step each formula shows its
// target's number, or #REF!.
TEST(CellStore, InsertAndDeleteAgainstAModelOfTheReferences) {
    std::mt19937 rng(1041);
    for (int round = 0; round < 6; ++round) {
        Sheet s;
        struct Target { int col, row; bool dead; };
        struct Formula { int col, row; Target t; int value; };
        std::vector<Formula> formulas;
        std::map<std::pair<int, int>, int> numbers;   // targets: address -> number
        for (int i = 0; i < 12; ++i) {
            int c = 1 + (int)(rng() % 8), r = 1 + (int)(rng() % 8);
            if (numbers.count({c, r})) continue;
            numbers[{c, r}] = 100 + i;
            s.put(c, r, std::to_string(100 + i).c_str());
        }
        for (auto& [addr, v] : numbers) {
            int c = 9 + (int)(rng() % 6), r = 1 + (int)(rng() % 12);
            bool taken = false;
            for (auto& f : formulas) taken |= f.col == c && f.row == r;
            if (taken) continue;
            char text[40];
            int kind = (int)(rng() % 4);
            snprintf(text, sizeof text, "=%s%s%s%d", kind & 1 ? "$" : "", ds_ColumnName(addr.first),
                     kind & 2 ? "$" : "", addr.second);
            ASSERT_TRUE(s.put(c, r, text));
            formulas.push_back({c, r, {addr.first, addr.second, false}, v});
        }
        s.recalc();
        for (int step = 0; step < 25; ++step) {
            bool columns = rng() % 2, insert = rng() % 2;
            int k = 1 + (int)(rng() % 16);
            auto move = [&](int p, bool same_axis, bool* dead) {
                if (!same_axis) return p;
                if (insert) return p >= k ? p + 1 : p;
                if (p == k) *dead = true;
                return p > k ? p - 1 : p;
            };
            // Does a formula cell itself get deleted?
            std::vector<Formula> next;
            for (auto f : formulas) {
                bool gone = false;
                f.col = move(f.col, columns, &gone);
                f.row = move(f.row, !columns, &gone);
                if (gone) continue;
                if (!f.t.dead) {
                    f.t.col = move(f.t.col, columns, &f.t.dead);
                    f.t.row = move(f.t.row, !columns, &f.t.dead);
                }
                next.push_back(f);
            }
            int r = columns ? (insert ? ds_InsertColumn(s.store, k) : ds_DeleteColumn(s.store, k))
                            : (insert ? ds_InsertRow(s.store, k) : ds_DeleteRow(s.store, k));
            ASSERT_EQ(r, 0);
            formulas.swap(next);
            for (auto& f : formulas) {
                Cell* c = ds_CellGet(s.store, f.col, f.row);
                ASSERT_NE(c, nullptr) << "round " << round << " step " << step;
                std::string want = f.t.dead ? "#REF!" : std::to_string(f.value);
                ASSERT_EQ(Sheet::text(c->value), want)
                    << "round " << round << " step " << step << " at " << f.col << "," << f.row;
            }
        }
    }
}

TEST(CellStore, EvaluateOnlyTheCellEntered) {
    Sheet s;
    s.put("A1", "1");
    s.put("A2", "=A1*10");
    s.recalc();
    Cell* a1 = ds_CellGet(s.store, 1, 1);
    a1->content->number = 2;
    ds_CellEvaluate(a1, s.store);
    EXPECT_EQ(s.value("A1"), "2");
    EXPECT_EQ(s.value("A2"), "10");   // dependants wait for the next recalculation
    s.recalc();
    EXPECT_EQ(s.value("A2"), "20");
}

// Freeing a call frees every argument of its count, also behind an absent one.
TEST(CellValues, FreeingACallFreesEveryArgument) {
    CellValue* call = ds_ValueNewCall(124, 4);
    call->args[0] = nullptr;
    call->args[1] = ds_ValueCopyText("kept until the free");
    call->count = 2;
    ds_ValueFree(call);   // the leak checker sees the text freed
    EXPECT_EQ(ds_ValueNewCall(1, -1), nullptr);
    EXPECT_EQ(ds_ValueNewText(DS_TEXT, nullptr), nullptr);
    EXPECT_EQ(ds_ValueNewInteger(DS_NUMBER, 1), nullptr);
}

TEST(CellValues, OrderedComparison) {
    CellValue* ten = ds_ValueCopyText("10");
    CellValue* n99 = ds_ValueNewNumber(99);
    CellValue* a = ds_ValueCopyText("a");
    CellValue* B = ds_ValueCopyText("B");
    CellValue* t = ds_ValueNewInteger(DS_BOOLEAN, 1);
    EXPECT_EQ(ds_ValueCompare(ten, n99, 1, 0), 1);   // texts rank above numbers
    EXPECT_EQ(ds_ValueCompare(a, B, -1, 1), 0);      // byte order: "a" > "B"
    EXPECT_EQ(ds_ValueCompare(t, a, 1, 0), 1);
    EXPECT_EQ(ds_ValueCompare(n99, n99, 0, 1), 1);
    EXPECT_EQ(ds_ValueCompare(n99, n99, 0, 0), 0);
    for (CellValue* v : {ten, n99, a, B, t}) ds_ValueFree(v);
}

}  // namespace

namespace {

// A cell whose formula is a range keeps the value of its own row, also
// when a list function reaches it before the recalculation does.
TEST(CellStore, ACellsValueDoesNotDependOnWhoReachesItFirst) {
    Sheet s;
    s.put("B1", "1");
    s.put("B2", "2");
    s.put("B3", "3");
    s.put("C1", "=B1:B3");
    s.put("A5", "=SUM(C1)");
    s.recalc();
    EXPECT_EQ(s.value("C1"), "1");
    EXPECT_EQ(s.value("A5"), "1");
}

}  // namespace
