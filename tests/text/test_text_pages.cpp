// The number fields of dialogs and the paragraph page: units, the
// precision thresholds, bad input restored with a notice, and a pending
// apply that never reaches a text whose view has gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/glx.h"
#include "text/txt_layout.h"
#include "text/txt_pages.h"

namespace {
std::string Native(const GlxChar* s) {
    char* n = glx_StringToNative(s);
    std::string r = n ? n : "";
    glx_MemFree(n);
    return r;
}

int g_unit = PG_UNIT_INCHES;
std::vector<std::string> g_notices;

struct Page {
    TextRecord* t;
    TextView* v;
    Page() {
        g_notices.clear();
        ParaPageHooks hooks{[] { return g_unit; }, [](const char* tag) { g_notices.push_back(tag); }};
        txt_ParaPageSetHooks(&hooks);
        txt_ParaPageInit();
        t = txt_New();
        txt_InsertString(t, 0, u"paragraph", 1, 2);
        v = txt_ViewNew(t, 0, 0, 300, 100);
        txt_ViewSetCaret(v, 2, 0);   // activation loads the caret paragraph
    }
    ~Page() {
        txt_ViewFree(v);
        txt_Free(t);
        txt_ParaPageExit();
        txt_ParaPageSetHooks(nullptr);
    }
    void Set(int field, const char* text) {
        GlxChar* s = glx_StringFromNative(text);
        txt_ParaPageSetField(field, s);
        glx_StringFree(s);
    }
    ParaAttrs* Para() { return txt_ParaAttrsAt(t, 0, nullptr); }
};
}  // namespace

TEST(TextPages, NumberFields) {
    struct Case { const char16_t* text; double value; bool raises; } cases[] = {
        {u"", 0, false}, {u"  \t", 0, false}, {u"12", 12, false}, {u" 12 ", 12, false},
        {u"-3", -3, false}, {u"12x", 0, true}, {u"abc", 0, true},
    };
    for (const auto& c : cases) {
        long v = -1;
        bool ok = glx_Guard([&] { v = bu_ParseIntText(c.text); });
        EXPECT_EQ(!ok, c.raises);
        if (ok) {
            EXPECT_EQ(v, long(c.value));
        }
    }
    double f = -1;
    EXPECT_TRUE(glx_Guard([&] { f = bu_ParseFloatText(u" 0.25 "); }));
    EXPECT_DOUBLE_EQ(f, 0.25);
    EXPECT_FALSE(glx_Guard([&] { f = bu_ParseFloatText(u"0.25 pt"); }));
}

TEST(TextPages, ParagraphPageAppliesInTheUsersUnit) {
    g_unit = PG_UNIT_INCHES;
    Page p;
    // Left indent 10 points shows as 0.14 inch; the first-line field shows
    // the absolute position (left + first-line).
    EXPECT_EQ(Native(txt_ParaPageField(PG_INDENT_LEFT)), "0.14");
    EXPECT_EQ(Native(txt_ParaPageField(PG_INDENT_LINE)), "0.14");
    p.Set(PG_INDENT_LEFT, "0.5");
    p.Set(PG_INDENT_LINE, "0.25");
    EXPECT_TRUE(txt_ParaApplyIsPending());
    txt_ParaApplyPending();
    EXPECT_FLOAT_EQ(p.Para()->left_indent, 36);
    EXPECT_FLOAT_EQ(p.Para()->first_indent, -18);
    // Below the precision of the field nothing is applied; spacing counts
    // from 0.0025.
    p.Set(PG_INDENT_LEFT, "0.501");   // 0.07 point
    txt_ParaApplyPending();
    EXPECT_FLOAT_EQ(p.Para()->left_indent, 36);
    p.Set(PG_SPACE_ABOVE, "0.01");
    txt_ParaApplyPending();
    EXPECT_FLOAT_EQ(p.Para()->space_above, 0.01f);
    // A field that is no number shows its notice and gets its value back.
    p.Set(PG_SPACE_BELOW, "lots");
    txt_ParaApplyPending();
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0], "PARA1001");
    EXPECT_EQ(Native(txt_ParaPageField(PG_SPACE_BELOW)), "0");
}

TEST(TextPages, CentimetresShowTwoFractionDigits) {
    g_unit = PG_UNIT_CM;
    Page p;
    ParaAttrs a{};
    txt_ParaAttrsCopy(p.Para(), &a);
    a.left_indent = 72;
    a.first_indent = 0;
    txt_ParaPageLoad(&a);
    EXPECT_EQ(Native(txt_ParaPageField(PG_INDENT_LEFT)), "2.54");
    txt_ParaAttrsRelease(&a);
}

TEST(TextPages, PendingApplyNeverReachesAClosedText) {
    g_unit = PG_UNIT_POINTS;
    Page p;
    p.Set(PG_INDENT_RIGHT, "50");
    // The view goes (its presentation closes) before the apply runs.
    TextRecord* other = txt_New();
    TextView* gone = p.v;
    txt_ViewFree(gone);
    p.v = txt_ViewNew(other, 0, 0, 10, 10);
    txt_ParaPageExit();   // shut-down with the edit still pending
    EXPECT_FLOAT_EQ(p.Para()->right_indent, 10);
    EXPECT_FLOAT_EQ(txt_ParaAttrsAt(other, 0, nullptr)->right_indent, 10);
    txt_ViewFree(p.v);
    p.v = txt_ViewNew(p.t, 0, 0, 10, 10);
    txt_Free(other);
}
