// test_table_files.cpp - table charts in presentation files: save and
// reopen (the same table, its parts reconnected and laid out as before),
// byte-for-byte round trips, records made by hand that must be refused,
// and a mutation sweep over the table record.
#include "table_fixture.h"

#include <algorithm>
#include <cstring>

#include "core/dbg.h"
#include "core/qxdr.h"

using namespace tbltest;

namespace {

std::vector<unsigned char> RecordBytes(const std::vector<unsigned char>& head) { return head; }

void Put32(std::vector<unsigned char>& b, uint32_t v) {
    for (int k = 3; k >= 0; k--) b.push_back((unsigned char)(v >> (8 * k)));
}
void Put16(std::vector<unsigned char>& b, uint16_t v) {
    b.push_back((unsigned char)(v >> 8));
    b.push_back((unsigned char)v);
}

// Decodes a table reference from bytes: the status.
int Decode(const std::vector<unsigned char>& bytes) {
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    QxdrStream* st = qxdr_create(QXDR_DECODE, f);
    TableChart* t = nullptr;
    int rc = qxdr_table(st, &t);
    if (t) {
        SceneChart c{};
        c.kind = CHART_TABLE;
        c.body = t;
        tbl_Destroy(&c);
    }
    qxdr_destroy(st);
    std::fclose(f);
    return rc;
}

// The start of a new table record: counts, flags, alignment.
std::vector<unsigned char> Head(uint16_t rows, uint16_t cols) {
    std::vector<unsigned char> b;
    b.push_back(0);            // a new record, not one seen before
    Put32(b, 33);
    Put16(b, rows);
    Put16(b, cols);
    Put32(b, 0xF80);
    Put32(b, 2);
    Put32(b, 2);
    return b;
}

TEST_F(TableTest, SaveAndReopenGiveTheSameTable) {
    SceneChart* c = Table(3, 2);
    TableChart* t = tbl_Of(c);
    c->content = ds_DatasheetNew(DS_KIND_TABLE, nullptr);
    ASSERT_EQ(tbl_SetTitles(c, TBL_TITLE, nullptr), 0);
    for (int i = 0; i < 6; i++) SetChars(t->cellTexts[i], "cell " + std::to_string(i));
    tbl_Relayout(c, s, nullptr, 0, 0);
    std::vector<unsigned char> a = Bytes(p);
    Presentation* q = Read(a);
    ASSERT_NE(q, nullptr) << pres_LastError();
    extra.push_back(q);
    SceneChart* d = FirstTable(q);
    ASSERT_NE(d, nullptr);
    TableChart* u = tbl_Of(d);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->rows, 3);
    EXPECT_EQ(u->cols, 2);
    EXPECT_EQ(u->flags & ~uint32_t(TBL_PLACED), t->flags & ~uint32_t(TBL_PLACED));
    EXPECT_TRUE(u->flags & TBL_PLACED);
    for (int i = 0; i < 6; i++) EXPECT_EQ(Chars(u->cellTexts[i]), "cell " + std::to_string(i));
    // The parts are the chart object's and show the table's texts.
    ASSERT_NE(d->object, nullptr);
    for (int i = 0; i < 6; i++) {
        ASSERT_NE(u->cellObjects[i], nullptr);
        EXPECT_EQ(u->cellObjects[i]->parent, d->object);
        EXPECT_EQ(static_cast<DocKindData*>(u->cellObjects[i]->kind_data)->text, u->cellTexts[i]);
    }
    EXPECT_NE(u->titleObjects[0], nullptr);
    // Observers are back: a dragged line changes the reopened table.
    ASSERT_NE(ob_ObserverOf(u->rowLines[0], d), nullptr);
    for (int i = 0; i < 6; i++) EXPECT_EQ(Frame(u->cellObjects[i]), Frame(t->cellObjects[i]));
    // Saved again and read again: the same bytes.
    std::vector<unsigned char> b = Bytes(q);
    Presentation* q2 = Read(b);
    ASSERT_NE(q2, nullptr);
    extra.push_back(q2);
    std::vector<unsigned char> b2 = Bytes(q2);
    EXPECT_TRUE(b == b2) << edtest::FirstDiff(b, b2);
    // The reopened table still grows and saves.
    Scene* qs = pres_FirstScene(q);
    ASSERT_EQ(tbl_SetRowCount(d, qs, 5), 0);
    tbl_SizeEvenly(u);
    tbl_Relayout(d, qs, nullptr, 0, 0);
    Presentation* r = Read(Bytes(q));
    ASSERT_NE(r, nullptr);
    extra.push_back(r);
    EXPECT_EQ(tbl_Of(FirstTable(r))->rows, 5);
}

// A 1 x 1 table has no gaps or lines between its cells: those arrays are
// written as arrays of count 0 (a new array, count 0), and read and written
// again the same; a table without cells writes them as null references.
TEST_F(TableTest, ASingleCellTableWritesItsEmptyArraysWithCountZero) {
    SceneChart* c = Table(1, 1);
    TableChart* t = tbl_Of(c);
    // colWidths and rowHeights (a new array of one float each), then the
    // column and row gaps.
    std::vector<unsigned char> sizes;
    uint32_t w = 0, h = 0;
    std::memcpy(&w, &t->colWidths[0], 4);
    std::memcpy(&h, &t->rowHeights[0], 4);
    for (uint32_t f : {w, h}) {
        sizes.push_back(0);
        Put32(sizes, 1);
        Put32(sizes, f);
    }
    std::vector<unsigned char> with_empty = sizes;
    for (int k = 0; k < 2; k++) with_empty.push_back(0), Put32(with_empty, 0);
    std::vector<unsigned char> a = Bytes(p);
    auto has = [](const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& what) {
        return std::search(bytes.begin(), bytes.end(), what.begin(), what.end()) != bytes.end();
    };
    ASSERT_TRUE(has(a, sizes));
    EXPECT_TRUE(has(a, with_empty));
    Presentation* q = Read(a);
    ASSERT_NE(q, nullptr) << pres_LastError();
    extra.push_back(q);
    TableChart* u = tbl_Of(FirstTable(q));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->rows, 1);
    EXPECT_EQ(u->cols, 1);
    // Read, the empty arrays are written the same again.
    std::vector<unsigned char> b = Bytes(q);
    EXPECT_TRUE(has(b, with_empty));
    Presentation* q2 = Read(b);
    ASSERT_NE(q2, nullptr);
    extra.push_back(q2);
    std::vector<unsigned char> b2 = Bytes(q2);
    EXPECT_TRUE(b == b2) << edtest::FirstDiff(b, b2);
    // The same file with one column gap where a single column has none: a
    // count above the array's bound, refused with the gaps' line.
    std::vector<unsigned char> one_gap = a;
    auto at = std::search(one_gap.begin(), one_gap.end(), with_empty.begin(), with_empty.end());
    ASSERT_NE(at, one_gap.end());
    const size_t gaps = size_t(at - one_gap.begin()) + sizes.size();
    one_gap[gaps + 4] = 1;   // its float is the row gaps' head: the record stops before them
    dbg_trace_on();
    testing::internal::CaptureStderr();
    Presentation* bad = Read(one_gap);
    const std::string err = testing::internal::GetCapturedStderr();
    dbg_trace_off();
    if (bad) extra.push_back(bad);
    EXPECT_EQ(bad, nullptr);
    EXPECT_NE(err.find("qxdr error (status = -3) in table_qxdr at line 161\n"), std::string::npos) << err;
}

// Records made by hand: too many rows or columns, rows without columns,
// arrays or cell texts missing, a count that does not agree.
// A record refused: its status and the trace line that names the field
// by its line in the record's layout ("" no line: an array of the wrong
// count is refused without one).
TEST(TableRecordReader, RefusesWhatATableCannotHold) {
    std::vector<unsigned char> null_texts = Head(1, 1);   // a 1 x 1 table whose cell texts are a null reference
    null_texts.push_back(1);
    Put32(null_texts, 0);
    std::vector<unsigned char> three = Head(2, 2);        // a 2 x 2 table whose cell text array holds 3 ...
    three.push_back(0);
    Put32(three, 3);
    std::vector<unsigned char> count_above = Head(0, 0);   // an empty table with a column width
    count_above.push_back(1);
    Put32(count_above, 0);
    for (int k = 0; k < 8; k++) Put32(count_above, 0);
    count_above.push_back(0);
    Put32(count_above, 1);
    Put32(count_above, 0);
    // A 1 x 2 table whose cell text array holds one text: fewer than its cells.
    std::vector<unsigned char> count_below = Head(1, 2);
    count_below.push_back(0);
    Put32(count_below, 1);
    count_below.push_back(1);
    Put32(count_below, 0);
    std::vector<unsigned char> bad_just = Head(1, 1);
    bad_just[bad_just.size() - 5] = 9;   // a justification that does not exist
    std::vector<unsigned char> bad_align = Head(1, 1);
    bad_align.back() = 7;
    std::vector<unsigned char> bad_type = Head(1, 1);
    bad_type[4] = 34;
    std::vector<unsigned char> cut = Head(1, 1);
    cut.resize(cut.size() - 6);   // ends inside the justification
    const struct {
        std::vector<unsigned char> bytes;
        int status;
        const char* line;
    } cases[] = {
        {Head(21, 2), QXDR_ERR_BOUND, "qxdr error (status = -3) in table_qxdr at line 103\n"},
        {Head(2, 300), QXDR_ERR_BOUND, "qxdr error (status = -3) in table_qxdr at line 104\n"},
        {Head(0, 3), QXDR_ERR_TYPE, "qxdr error (status = -41) in table_qxdr at line 104\n"},
        {null_texts, QXDR_ERR_TYPE, "qxdr error (status = -41) in table_qxdr at line 125\n"},
        {three, QXDR_ERR_IO, "in table_qxdr at line 125\n"},
        {count_above, QXDR_ERR_BOUND, "qxdr error (status = -3) in table_qxdr at line 143\n"},
        {count_below, QXDR_ERR_TYPE, ""},
        {bad_just, QXDR_ERR_TYPE, "qxdr error (status = -41) in table_qxdr at line 116\n"},
        {bad_align, QXDR_ERR_TYPE, "qxdr error (status = -41) in table_qxdr at line 117\n"},
        {bad_type, QXDR_ERR_TYPE, "qxdr error (status = -41) in table_qxdr at line 101\n"},
        {cut, QXDR_ERR_IO, "in table_qxdr at line 116\n"},
    };
    dbg_trace_on();   // the failure lines are traces
    for (const auto& k : cases) {
        testing::internal::CaptureStderr();
        const int rc = Decode(k.bytes);
        const std::string err = testing::internal::GetCapturedStderr();
        if (k.status == QXDR_ERR_IO) EXPECT_LT(rc, 0) << k.line;
        else EXPECT_EQ(rc, k.status) << k.line;
        if (*k.line) EXPECT_NE(err.find(k.line), std::string::npos) << err;
        else EXPECT_EQ(err.find("table_qxdr"), std::string::npos) << err;
    }
    dbg_trace_off();
    // An empty table: every array null, then the sizes and the parts.
    std::vector<unsigned char> b = Head(0, 0);
    b.push_back(1);
    Put32(b, 0);                                   // cell texts
    for (int k = 0; k < 8; k++) Put32(b, 0);       // frame and inner area
    for (int k = 0; k < 4; k++) b.push_back(1), Put32(b, 0);   // sizes and gaps
    for (int k = 0; k < 6; k++) Put32(b, 0);       // title heights and gaps
    for (int k = 0; k < 3; k++) b.push_back(1), Put32(b, 0);   // cells and lines
    for (int k = 0; k < 7; k++) b.push_back(1), Put32(b, 0);   // container, titles
    for (int k = 0; k < 4; k++) b.push_back(1), Put32(b, 0), Put32(b, 0);   // edges
    EXPECT_EQ(Decode(RecordBytes(b)), 0);
    // The same with its float arrays present though the table has no cells.
    std::vector<unsigned char> c = Head(0, 0);
    c.push_back(1);
    Put32(c, 0);
    for (int k = 0; k < 8; k++) Put32(c, 0);
    c.push_back(0);
    Put32(c, 1);
    Put32(c, 0);
    EXPECT_NE(Decode(c), 0);
}

// Every byte of the table record changed in turn: each file reads or is
// refused, and what reads saves and reads again.
TEST_F(TableTest, MutationSweepOfTheTableRecord) {
    SceneChart* c = Table(2, 2);
    (void)c;
    std::vector<unsigned char> a = Bytes(p);
    // KV_TABLE_SEED=<file> keeps the file, a seed for tests/fuzz/fuzz_table.
    if (const char* seed = getenv("KV_TABLE_SEED")) {
        if (FILE* f = std::fopen(seed, "wb")) {
            std::fwrite(a.data(), 1, a.size(), f);
            std::fclose(f);
        }
    }
    // The record starts with its type code and counts.
    const unsigned char mark[8] = {0, 0, 0, 33, 0, 2, 0, 2};
    size_t at = 0;
    for (size_t i = 0; i + sizeof mark <= a.size(); i++)
        if (!std::memcmp(&a[i], mark, sizeof mark)) at = i;
    ASSERT_GT(at, 0u);
    const size_t end = std::min(a.size(), at + 160);
    int read = 0, refused = 0;
    for (size_t i = at; i < end; i++)
        for (unsigned char x : {0x01, 0xFF}) {
            std::vector<unsigned char> m = a;
            m[i] ^= x;
            Presentation* q = Read(m);
            if (!q) {
                refused++;
                continue;
            }
            read++;
            Presentation* r = Read(Bytes(q));
            EXPECT_NE(r, nullptr) << "byte " << i;
            if (r) Drop(r);
            Drop(q);
        }
    EXPECT_GT(refused, 0);
    EXPECT_GT(read + refused, 0);
}

}  // namespace
