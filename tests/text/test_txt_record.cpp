// Tests of the text record: gap buffer, runs, editing and attributes.
#include <gtest/gtest.h>
#include "text/txt_record.h"
TEST(TextRecord, NewRecordHasFinalNewline) {
    TextRecord* t = txt_New();
    EXPECT_EQ(t->length, 1);
    txt_Free(t);
}
