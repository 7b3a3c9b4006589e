// The datasheet record: byte-for-byte round trips, the order and limits of
// its cells, and a mutation sweep of the reader under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "chart/datasheet/ds_qxdr.h"
#include "chart/datasheet/ds_sheet.h"
#include "core/qxdr.h"
#include "document/pres_hooks.h"
#include "sheet_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes encode(Datasheet* d, int* status = nullptr) {
    FILE* f = tmpfile();
    QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
    s->version = QXDR_VERSION_CURRENT;
    int r = ds_QxdrDatasheet(s, &d);
    if (status) *status = r;
    qxdr_destroy(s);
    long n = ftell(f);
    Bytes out((size_t)n);
    rewind(f);
    if (n) {
        EXPECT_EQ(fread(out.data(), 1, (size_t)n, f), (size_t)n);
    }
    fclose(f);
    return out;
}

// Decodes; the caller owns the result (null on failure).
Datasheet* decode(const Bytes& b, int* status) {
    FILE* f = tmpfile();
    if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
    rewind(f);
    QxdrStream* s = qxdr_create(QXDR_DECODE, f);
    s->version = QXDR_VERSION_CURRENT;
    Datasheet* d = nullptr;
    *status = ds_QxdrDatasheet(s, &d);
    qxdr_destroy(s);
    fclose(f);
    if (*status != 0) {
        EXPECT_EQ(d, nullptr);
    }
    return d;
}

// A datasheet with every kind of value a file holds.
Datasheet* sample() {
    Datasheet* d = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
    ds_FillSampleData(d, DS_KIND_SERIES);
    CellStore* st = d->store;
    auto put = [&](int c, int r, CellValue* v) {
        Cell* cell = ds_CellNew();
        cell->content = v;
        cell->tag = 7;
        ds_CellPut(st, c, r, cell);
        ds_CellEvaluate(cell, st);
    };
    put(6, 1, ds_ValueNewInteger(DS_BOOLEAN, 1));
    put(6, 2, ds_ValueNewInteger(DS_ERROR, DS_ERR_NA));
    put(6, 3, ds_ValueNewRef(CellRef{-4, -1, 0}));
    put(6, 4, ds_ValueNewRange(CellRange{{2, 2, 3}, {4, 5, 3}}));
    put(6, 5, ds_ValueCopyText(""));
    put(7, 9, ds_ValueNewNumber(-1.5e-7));
    d->find_row = 3;
    d->find_column = 2;
    st->enum1 = 11;
    st->enum2 = 0xFFFFFFFF;
    return d;
}

TEST(DatasheetRecord, RoundTripsByteForByte) {
    Datasheet* d = sample();
    Bytes first = encode(d);
    ASSERT_FALSE(first.empty());
    int st;
    Datasheet* back = decode(first, &st);
    ASSERT_EQ(st, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ds_SheetCellCount(back->store), ds_SheetCellCount(d->store));
    EXPECT_EQ(back->find_row, 3);
    EXPECT_EQ(back->find_column, 2);
    EXPECT_STREQ(ds_CellText(back, 1, 2), "S_One");
    EXPECT_STREQ(ds_CellDisplayText(ds_CellGet(back->store, 6, 4), 1, 0), "$B$2:$D$5");
    Bytes second = encode(back);
    EXPECT_EQ(first, second);
    ds_FreeDatasheet(back);
    ds_FreeDatasheet(d);
}

TEST(DatasheetRecord, EmptyStoreAndTheOrderOfCells) {
    Datasheet* d = ds_DatasheetNew(DS_KIND_PIE, nullptr);
    int st;
    Datasheet* back = decode(encode(d), &st);
    ASSERT_EQ(st, 0);
    EXPECT_TRUE(ds_SheetIsEmpty(back->store));
    EXPECT_EQ(back->store->used.first.column, 470);
    EXPECT_EQ(back->kind, (uint32_t)DS_KIND_PIE);
    ds_FreeDatasheet(back);

    ds_SetCell(d, DS_TEXT, 2, 3, "a", 0);
    ds_SetCell(d, DS_TEXT, 5, 1, "b", 0);
    ds_SetColumnWidth(d->store, 3, 30);
    ds_NameDefine(d->store, "Gone", ds_ValueNewNumber(1));
    ds_FormatAdd(d->store, "0.000");
    Bytes b = encode(d);
    // (3, 2) is written before (1, 5): row by row.
    const uint8_t at32[] = {0, 3, 0, 2, 3}, at15[] = {0, 1, 0, 5, 3};
    auto find = [&](const uint8_t* p) {
        return std::search(b.begin(), b.end(), p, p + 5) - b.begin();
    };
    EXPECT_LT(find(at32), find(at15));
    back = decode(b, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(back->store->used.first.column, 1);
    EXPECT_EQ(back->store->used.second.row, 5);
    EXPECT_EQ(ds_ColumnWidth(back->store, 3), 10);
    EXPECT_EQ(ds_NameFind(back->store, "Gone"), nullptr);
    EXPECT_EQ(back->store->formats->count, 0);
    ds_FreeDatasheet(back);
    ds_FreeDatasheet(d);
}

TEST(DatasheetRecord, AWrongTypeCodeIsRefused) {
    Datasheet* d = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
    Bytes b = encode(d);
    ds_FreeDatasheet(d);
    ASSERT_GE(b.size(), 5u);
    b[4] = 33;   // after the new-record flag, the 32-bit type code
    int st;
    EXPECT_EQ(decode(b, &st), nullptr);
    EXPECT_EQ(st, QXDR_ERR_TYPE);
}

// More cells than the 16-bit count says are refused before anything is
// written, never wrapped.
TEST(DatasheetRecord, TooManyCellsAreRefusedBeforeWriting) {
    Datasheet* d = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
    for (int c = 1; c <= 33; ++c)
        for (int r = 1; r <= 1000; ++r) ASSERT_EQ(ds_SetCell(d, DS_NUMBER, r, c, nullptr, (float)r), 0);
    int st = 0;
    pres_SetLastError("");
    Bytes b = encode(d, &st);
    EXPECT_EQ(st, QXDR_ERR_BOUND);
    EXPECT_TRUE(b.empty());
    // The save names the reason in its notice.
    std::string why = pres_LastError();
    EXPECT_NE(why.find("33000 cells"), std::string::npos) << why;
    EXPECT_NE(why.find("32767"), std::string::npos) << why;
    ds_FreeDatasheet(d);
}

// The used range read from a file is checked against the cells: one that
// leaves a cell out grows to hold it, one inverted or past the sheet is
// damage.
TEST(DatasheetRecord, TheUsedRangeIsCheckedAgainstTheCells) {
    Datasheet* d = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
    ds_SetCell(d, DS_NUMBER, 2, 3, nullptr, 1);
    ds_SetCell(d, DS_NUMBER, 7, 9, nullptr, 2);
    Bytes b = encode(d);
    ds_FreeDatasheet(d);
    // The used range (3, 2)-(9, 7) as written.
    const std::vector<uint8_t> used = {0, 3, 0, 2, 3, 0, 9, 0, 7, 3};
    auto at = std::search(b.begin(), b.end(), used.begin(), used.end()) - b.begin();
    ASSERT_LT((size_t)at, b.size());
    struct Case { std::vector<uint8_t> range; bool read; };
    const Case cases[] = {
        {{0, 3, 0, 2, 3, 0, 3, 0, 2, 3}, true},          // only the first cell: grows to the second
        {{0, 5, 0, 5, 3, 0, 6, 0, 6, 3}, true},          // holds neither: grows to both
        {{0, 9, 0, 7, 3, 0, 3, 0, 2, 3}, false},         // inverted
        {{0, 3, 0, 2, 3, 1, 0xD7, 0, 7, 3}, false},      // column 471
        {{0, 3, 0, 2, 3, 0, 9, 4, 1, 3}, false},         // row 1025
    };
    for (const Case& c : cases) {
        Bytes m = b;
        std::copy(c.range.begin(), c.range.end(), m.begin() + at);
        int st;
        Datasheet* back = decode(m, &st);
        EXPECT_EQ(back != nullptr, c.read) << (int)c.range[1] << "," << (int)c.range[3];
        if (!back) continue;
        const CellRange& u = back->store->used;
        EXPECT_LE(u.first.column, 3);
        EXPECT_LE(u.first.row, 2);
        EXPECT_GE(u.second.column, 9);
        EXPECT_GE(u.second.row, 7);
        EXPECT_NE(ds_CellGet(back->store, 3, 2), nullptr);
        EXPECT_NE(ds_CellGet(back->store, 9, 7), nullptr);
        ds_FreeDatasheet(back);
    }
}

// A used range outside the sheet, a cell outside it, two cells at one
// address and a record read twice are damage.
TEST(DatasheetRecord, DamagedStoresAreRefused) {
    Datasheet* d = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
    ds_SetCell(d, DS_NUMBER, 2, 3, nullptr, 1);
    ds_SetCell(d, DS_NUMBER, 2, 4, nullptr, 2);
    Bytes b = encode(d);
    ds_FreeDatasheet(d);
    auto patched = [&](const std::vector<uint8_t>& from, const std::vector<uint8_t>& to) {
        Bytes c = b;
        auto it = std::search(c.begin(), c.end(), from.begin(), from.end());
        EXPECT_NE(it, c.end());
        if (it != c.end()) std::copy(to.begin(), to.end(), it);
        return c;
    };
    int st;
    // Used range (3, 2)-(4, 2): first corner to column 0.
    EXPECT_EQ(decode(patched({0, 3, 0, 2, 3, 0, 4, 0, 2, 3}, {0, 0, 0, 2, 3, 0, 4, 0, 2, 3}), &st), nullptr);
    EXPECT_NE(st, 0);
    // The second cell's address made the first's.
    Bytes twice = b;
    const uint8_t cell4[] = {0, 4, 0, 2, 3};
    auto it = std::search(twice.begin() + 40, twice.end(), cell4, cell4 + 5);
    ASSERT_NE(it, twice.end());
    it[1] = 3;
    EXPECT_EQ(decode(twice, &st), nullptr);
    EXPECT_NE(st, 0);
    it[1] = 0xFF;   // column 255 + 256 * 0: fine; make it 471
    it[0] = 1;
    it[1] = 0xD7;
    EXPECT_EQ(decode(twice, &st), nullptr);
    EXPECT_NE(st, 0);
}

// Every byte of a record changed three ways and every cut of it: the
// reader gives an error or a datasheet, never a crash or a leak.
TEST(DatasheetRecord, MutationSweepOfTheReader) {
    Datasheet* d = sample();
    Bytes b = encode(d);
    ds_FreeDatasheet(d);
    int ok = 0, refused = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        for (uint8_t change : {(uint8_t)0xFF, (uint8_t)0x01, (uint8_t)0x80}) {
            Bytes m = b;
            m[i] ^= change;
            int st;
            Datasheet* got = decode(m, &st);
            if (got) {
                ++ok;
                // What was read is a usable sheet.
                ds_SheetRecalc(got->store);
                Bytes again = encode(got);
                ds_FreeDatasheet(got);
            } else {
                ++refused;
            }
        }
        Bytes cut(b.begin(), b.begin() + (long)i);
        int st;
        Datasheet* got = decode(cut, &st);
        EXPECT_EQ(got, nullptr) << "cut at " << i;
        ds_FreeDatasheet(got);
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(ok, 0);
}

TEST(Datasheet, SampleDataAndCellEntry) {
    Datasheet* d = ds_DatasheetNew(DS_KIND_PIE, nullptr);
    ds_FillSampleData(d, DS_KIND_PIE);
    EXPECT_STREQ(ds_CellText(d, 1, 3), "Apple (sub-cat)");
    EXPECT_STREQ(ds_CellText(d, 8, 2), "20");
    EXPECT_STREQ(ds_CellText(d, 5, 4), "440");
    EXPECT_EQ(ds_CellText(d, 9, 1), nullptr);
    EXPECT_EQ(d->view_columns, 9);
    EXPECT_EQ(ds_SetCell(d, DS_TEXT, 0, 1, "x", 0), -1);
    EXPECT_EQ(ds_SetCell(d, DS_TEXT, 1025, 1, "x", 0), -1);
    ds_FreeDatasheet(d);
    d = ds_DatasheetNew(DS_KIND_HILO, nullptr);
    ds_FillSampleData(d, DS_KIND_HILO);
    EXPECT_STREQ(ds_CellText(d, 5, 5), "16.5");
    EXPECT_STREQ(ds_CellText(d, 1, 1), "Ind_Axis_Data");
    ds_FreeDatasheet(d);
}

}  // namespace
