// The datasheet window's behaviour: typing and committing, cursor keys
// that wrap around the view, headers, the position line and pointer
// selection.
#include <gtest/gtest.h>

#include <string>
#include "chart/datasheet/ds_sheet.h"
#include "chart/datasheet/ds_window.h"
#include "sheet_fixture.h"

namespace {

// Drives a datasheet through its window the way a user would, by keys, edit text and pointer
// calls, then checks the cells stored, the cursor, the headers and the position line. Each fixture
// owns one sheet and one window bound to it, and frees the window first, while the sheet still
// exists. Key input acts on the sheet's current cell, so the steps of a test depend on the cursor
// left by those before. Cell lookups and cursor moves take column then row, while headers and
// pointer calls take row then column.
struct Window {
    Datasheet* sheet;
    DsWindow w{};
    explicit Window(uint32_t kind) : sheet(ds_DatasheetNew(kind, nullptr)) { ds_WindowBind(&w, sheet); }
    ~Window() {
        ds_WindowFree(&w);
        ds_FreeDatasheet(sheet);
    }
    // Return commits the text and moves one row down, so successive calls fill column 1 from row 1
    // on.
    void type(const char* text, DsKey then = DS_KEY_RETURN) {
        ds_WindowKey(&w, DS_KEY_OTHER);
        ds_WindowSetEditText(&w, text);
        ds_WindowKey(&w, then);
    }
    std::string header(int r, int c) {
        char buf[64];
        // The returned string copies buf before it goes out of scope; a nonzero result becomes
        // "<LONG>", which equals no expected text.
        return ds_HeaderText(sheet, r, c, buf, sizeof buf) == 0 ? buf : "<LONG>";
    }
    std::string position() {
        char buf[64];
        return ds_PositionText(sheet, buf, sizeof buf) == 0 ? buf : "<LONG>";
    }
};

TEST(DatasheetWindow, TypingStoresNumbersDatesAndTexts) {
    Window win(DS_KIND_SERIES);
    win.type("12.5");
    EXPECT_EQ(win.sheet->current.row, 2);
    Cell* c = ds_CellGet(win.sheet->store, 1, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->content->kind, (uint32_t)DS_NUMBER);
    EXPECT_FLOAT_EQ(c->content->number, 12.5f);
    win.type("abc");
    EXPECT_STREQ(ds_CellGet(win.sheet->store, 1, 2)->content->text, "abc");
    win.type("1/2");
    float jan2;
    // The expected value comes from the sheet's own converter, so this checks that typing agrees
    // with it, not which number the date has.
    ds_TextToDateTime("1/2", win.sheet->store, &jan2, nullptr);
    EXPECT_EQ(ds_CellGet(win.sheet->store, 1, 3)->content->number, jan2);
    // Moving without typing stores nothing.
    ds_WindowKey(&win.w, DS_KEY_DOWN);
    EXPECT_EQ(ds_CellGet(win.sheet->store, 1, 4), nullptr);
    // Moving onto a cell shows its value in the edit field.
    ds_WindowKey(&win.w, DS_KEY_UP);
    // Three Returns and a Down left the cursor on row 5; the second Up reaches row 3, which holds
    // the date.
    ds_WindowKey(&win.w, DS_KEY_UP);
    std::string general = ds_FormatNumberText(jan2, nullptr);   // the date shows as General
    EXPECT_EQ(ds_WindowEditText(&win.w), general);
}

// Typed text longer than any field buffer is kept whole.
TEST(DatasheetWindow, LongTextIsKeptWhole) {
    Window win(DS_KIND_TABLE);
    std::string text(500, 'q');
    text += "end";
    win.type(text.c_str());
    EXPECT_EQ(std::string(ds_CellGet(win.sheet->store, 1, 1)->content->text), text);
}

// The view has rows 1025 and 1026; typing there is refused, not moved
// onto row 1024.
TEST(DatasheetWindow, RowsBeyondTheSheetAreRefused) {
    Window win(DS_KIND_SERIES);
    ds_WindowKey(&win.w, DS_KEY_UP);   // wraps to the last view row
    EXPECT_EQ(win.sheet->current.row, 1026);
    ds_WindowKey(&win.w, DS_KEY_OTHER);
    ds_WindowSetEditText(&win.w, "5");
    EXPECT_EQ(ds_WindowCommit(&win.w), DS_COMMIT_REFUSED);
    // An empty store proves the text landed neither on row 1026 nor on some other row.
    EXPECT_TRUE(ds_SheetIsEmpty(win.sheet->store));
    ds_MoveCursor(&win.w, 1, 1024, 1);
    ds_WindowSetEditText(&win.w, "5");
    EXPECT_EQ(ds_WindowCommit(&win.w), DS_COMMIT_STORED);
}

TEST(DatasheetWindow, KeysWrapAroundTheView) {
    Window series(DS_KIND_SERIES);
    ds_WindowKey(&series.w, DS_KEY_LEFT);
    EXPECT_EQ(series.sheet->current.column, 26);
    ds_WindowKey(&series.w, DS_KEY_RIGHT);
    EXPECT_EQ(series.sheet->current.column, 1);
    ds_MoveCursor(&series.w, 26, 5, 1);
    ds_WindowKey(&series.w, DS_KEY_RIGHT);
    EXPECT_EQ(series.sheet->current.column, 1);
    ds_MoveCursor(&series.w, 3, 1026, 1);
    ds_WindowKey(&series.w, DS_KEY_RETURN);
    EXPECT_EQ(series.sheet->current.row, 1);
    Window pie(DS_KIND_PIE);
    ds_MoveCursor(&pie.w, 9, 1, 1);
    ds_WindowKey(&pie.w, DS_KEY_RIGHT);
    EXPECT_EQ(pie.sheet->current.column, 1);
}

TEST(DatasheetWindow, Headers) {
    Window pie(DS_KIND_PIE);
    EXPECT_EQ(pie.header(0, 1), "Pie-1 Label");
    EXPECT_EQ(pie.header(0, 2), "Pie-1 Value");
    EXPECT_EQ(pie.header(0, 3), "Pie-2 Label");
    Window hilo(DS_KIND_HILO);
    EXPECT_EQ(hilo.header(0, 1), "Axis Label");
    EXPECT_EQ(hilo.header(0, 4), "Close");
    // Past the named columns the series number is the column less one: column 6 gives Series-5.
    EXPECT_EQ(hilo.header(0, 6), "Series-5");
    Window series(DS_KIND_SERIES);
    EXPECT_EQ(series.header(1, 0), "Title Row");
    // The title row takes row 1, so numbering starts one row later than in a table.
    EXPECT_EQ(series.header(2, 0), "1");
    EXPECT_EQ(series.header(0, 2), "Series-1");
    EXPECT_EQ(series.header(0, 27), "Axis Label");   // past the view: column 1
    Window table(DS_KIND_TABLE);
    EXPECT_EQ(table.header(1, 0), "1");
    EXPECT_EQ(table.header(0, 3), "C");
}

TEST(DatasheetWindow, PositionLineAndPointerSelection) {
    Window win(DS_KIND_TABLE);
    ds_WindowPress(&win.w, 3, 2);
    ds_WindowRelease(&win.w, 3, 2);
    // The padding brings a single cell to 12 characters, the length of "Pos: B3 - D5".
    EXPECT_EQ(win.position(), "Pos: B3     ");
    // With no new press, the drag extends from B3, the cell pressed earlier.
    ds_WindowDrag(&win.w, 5, 4);
    ds_WindowRelease(&win.w, 5, 4);
    EXPECT_EQ(win.position(), "Pos: B3 - D5");
    ds_WindowPress(&win.w, 0, 3);
    EXPECT_EQ(win.position(), "Pos: Column C");
    ds_WindowPress(&win.w, 7, 0);
    EXPECT_EQ(win.position(), "Pos: Row 7");
    win.sheet->ref_style = 1;
    ds_WindowPress(&win.w, 3, 2);
    EXPECT_EQ(win.position(), "Pos: R3C2   ");
    // While the program moves the cursor, the pointer is ignored.
    win.w.moving = true;
    ds_WindowPress(&win.w, 9, 9);
    // Row 3 remains from the press before; an accepted press would have made it 9.
    EXPECT_EQ(win.sheet->current.row, 3);
}

}  // namespace
