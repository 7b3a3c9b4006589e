// The text pages following the presentation model: the bullets page over
// the presentation's and a bullet chart's styles (modes, levels, chart
// paragraph levels, announcements), and the paragraph and attribute pages
// loading from model events and selections and applying to the current
// bullet's text while no text view is active.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/evt.h"
#include "doc_test_util.h"
#include "document/pres_textpages.h"
#include "text/txt_layout.h"
#include "text/txt_pages.h"

namespace {
std::vector<std::string> g_notices;
int g_units = PG_UNIT_POINTS;
const TextPagesShellHooks kShell = {
    .notice = [](const char* tag) { g_notices.push_back(tag); },
    .units = [] { return g_units; },
};

std::string Field(const GlxChar* s) { return s ? glx_StringToStd(s) : std::string(); }
void Type(int field, const char* text) {
    GlxChar* s = glx_StringFromNative(text);
    bu_PageSetField(field, s);
    glx_StringFree(s);
}

// Counts the bullets-changed broadcasts and keeps the level they name.
struct Announcements {
    EventHandler h{};
    static int& Count() { static int n; return n; }
    static int& Level() { static int l; return l; }
    Announcements() {
        Count() = 0;
        h.category = 22;
        h.code = 71;
        evt_register(&h, 1, [](EventRecord* e) {
            Count()++;
            Level() = *static_cast<int*>(e->context);
            return 1;
        });
    }
    ~Announcements() { evt_unregister(&h, 1); }
};

struct Model {
    Presentation* p = pres_New();
    SceneChart* chart = pres_ChartNew(CHART_BULLETS, 0);
    std::vector<Bullet*> bullets;
    explicit Model(std::vector<int> levels) {
        Scene* s = pres_SceneNew(nullptr, 0);
        pres_InsertScene(s, p, 1, 0);
        AddChartToSlide(p, chart, s, nullptr, 0);
        Bullet* after = nullptr;
        for (int l : levels) {
            Bullet* b = pres_BulletNew(l);
            SetText(b->text, ("bullet " + std::to_string(bullets.size())).c_str());
            pres_InsertBullet(p, b, chart, after, 0);
            bullets.push_back(after = b);
        }
        pres_OpenListAdd(p);
    }
    ~Model() {
        pres_OpenListRemove(p);
        if (pres_Current() == p) pres_SetCurrent(nullptr);
        pres_Destroy(p);
    }
    int ParaLevel(int i) { return txt_ParaAttrsAt(bullets[size_t(i)]->text, 0, nullptr)->level; }
};

unsigned Background() {
    unsigned rgb[3];
    bu_PreviewBackground(rgb);
    return rgb[0] == 65535 && rgb[1] != 65535 ? 0 : rgb[1] == 65535 && rgb[0] != 65535 ? 1 : 2;
}
}  // namespace

TEST(TextPagesModel, BulletsPageFollowsPresentationChartAndBullet) {
    g_notices.clear();
    ASSERT_EQ(pres_TextPagesInit(&kShell), 0);
    {
        Model m({0, 1, 1});
        Announcements ann;
        pres_SetCurrent(m.p);
        EXPECT_EQ(bu_PageMode(), 0) << "no current chart: the presentation's styles";
        EXPECT_EQ(Field(bu_PageField(BU_FIELD_LEVEL)), "1");
        EXPECT_EQ(Background(), 0u) << "the default style";
        // The first apply stores and announces; so does the next one.
        Type(BU_FIELD_SIZE, "24");
        bu_Apply();
        ASSERT_NE(m.p->glyphs, nullptr);
        ASSERT_NE(m.p->glyphs[0], nullptr);
        EXPECT_EQ(m.p->glyphs[0]->font.size, 24u);
        EXPECT_EQ(ann.Count(), 1);
        EXPECT_EQ(ann.Level(), 0);
        EXPECT_EQ(Background(), 1u) << "the presentation's own style";
        Type(BU_FIELD_SPACING, "7");
        bu_Apply();
        EXPECT_EQ(m.p->glyphs[0]->spacing, 7);
        EXPECT_EQ(ann.Count(), 2);
        EXPECT_EQ(ann.Level(), 0);
        // Numbering with roman numerals stores format, separator and start 1.
        bu_PageSetFormat(1, 4);
        bu_PageSetKind(2);
        EXPECT_EQ(m.p->glyphs[0]->kind, 1);
        EXPECT_EQ(m.p->glyphs[0]->number_format, 1);
        EXPECT_EQ(m.p->glyphs[0]->separator, 4);
        EXPECT_EQ(m.p->glyphs[0]->start, 1);

        // A bullet chart made current puts the page on the chart's styles.
        pres_SetCurrentChart(m.p, m.chart);
        EXPECT_EQ(bu_PageMode(), 1);
        EXPECT_EQ(pres_TextPagesChart(), m.chart);
        // A current bullet of another level moves the page to that level.
        pres_SetCurrentBullet(m.p, m.bullets[1]);
        EXPECT_EQ(Field(bu_PageField(BU_FIELD_LEVEL)), "2");
        bu_Apply();
        EXPECT_EQ(bu_PageLevel(), 1);
        // The chart's own style of level 2: the presentation's stays as it was.
        Type(BU_FIELD_INDENT, "33");
        bu_Apply();
        BulletGlyph** own = static_cast<BulletGlyph**>(m.chart->body);
        ASSERT_NE(own, nullptr);
        ASSERT_NE(own[1], nullptr);
        EXPECT_EQ(own[1]->indent, 33.0f);
        EXPECT_EQ(m.p->glyphs[1], nullptr);
        EXPECT_EQ(Background(), 2u) << "the chart's own style";
        // No bullet sets paragraph level 0 on every bullet of the level, and
        // the page then shows no bullet; a glyph bullet sets level 1 again.
        int before0 = m.ParaLevel(0);
        bu_PageSetKind(0);
        EXPECT_EQ(m.ParaLevel(1), 0);
        EXPECT_EQ(m.ParaLevel(2), 0);
        EXPECT_EQ(m.ParaLevel(0), before0) << "other levels keep theirs";
        EXPECT_EQ(bu_PageKind(), 0);
        EXPECT_EQ(own[1]->kind, 0) << "no bullet is the paragraphs' level, not a style";
        bu_PageSetKind(1);
        EXPECT_EQ(m.ParaLevel(1), 1);
        EXPECT_EQ(m.ParaLevel(2), 1);
        EXPECT_EQ(bu_PageKind(), 1);
        // Out of range and bad fields keep the page's values.
        Type(BU_FIELD_LEVEL, "13");
        bu_Apply();
        EXPECT_EQ(g_notices.back(), "TEXTATT1000");
        EXPECT_EQ(Field(bu_PageField(BU_FIELD_LEVEL)), "2");
    }
    // The presentation went away: the page no longer holds its chart.
    EXPECT_EQ(pres_TextPagesChart(), nullptr);
    EXPECT_EQ(bu_PageMode(), 0);
    pres_TextPagesShutdown();
}

namespace {
TextRecord* g_selected = nullptr;
int g_drawing = 0;   // stands for the editor's drawing; never read through
const TextPageSelectionHooks kSelection = {
    .current_drawing = [] { return reinterpret_cast<Vrect*>(&g_drawing); },
    .selected_text = [](Vrect*) { return g_selected; },
    .first_selected = [](Vrect*) { return static_cast<DrawObject*>(nullptr); },
    .object_text = [](DrawObject*) { return g_selected; },
    .edited_scene = nullptr,
};
}  // namespace

TEST(TextPagesModel, ParagraphAndAttributesFollowTheModelAndApplyToTheCurrentBullet) {
    g_notices.clear();
    EXPECT_EQ(pres_TextPagesSetSelectionHooks(&kSelection), 0);
    EXPECT_EQ(pres_TextPagesSetSelectionHooks(&kSelection), -1) << "registered once";
    ASSERT_EQ(pres_TextPagesInit(&kShell), 0);
    {
        Model a({0});
        Model b({0});
        b.p->style->sheet->para_defaults->space_above = 20;
        b.p->style->sheet->char_defaults->font.size = 36;
        // A presentation made current shows its style's defaults.
        pres_SetCurrent(b.p);
        EXPECT_EQ(Field(txt_ParaPageField(PG_SPACE_ABOVE)), "20");
        EXPECT_EQ(Field(txt_AttrPageField(TA_FIELD_SIZE)), "36");
        // A selection change shows the selected text's attributes.
        TextRecord* sel = txt_New();
        txt_SetSize(sel, 11, 0, sel->length, 2);
        g_selected = sel;
        EventRecord e{};
        e.category = 17;
        evt_broadcast(&e);
        EXPECT_EQ(Field(txt_AttrPageField(TA_FIELD_SIZE)), "11");
        g_selected = nullptr;
        evt_broadcast(&e);
        EXPECT_EQ(Field(txt_AttrPageField(TA_FIELD_SIZE)), "36") << "no selected text: the style's defaults";
        txt_Free(sel);

        // With no text view active, edits reach the current bullet's text.
        pres_SetCurrent(a.p);
        pres_SetCurrentBullet(a.p, a.bullets[0]);
        ASSERT_EQ(pres_TextPagesTarget(), a.bullets[0]->text);
        TextRecord* t = a.bullets[0]->text;
        GlxChar* s = glx_StringFromNative("14");
        txt_ParaPageSetField(PG_SPACE_ABOVE, s);
        glx_StringFree(s);
        txt_ParaApplyPending();
        EXPECT_EQ(txt_ParaAttrsAt(t, 0, nullptr)->space_above, 14.0f);
        s = glx_StringFromNative("30");
        txt_AttrPageSetField(TA_FIELD_SIZE, s);
        glx_StringFree(s);
        txt_AttrCommitNow();
        EXPECT_EQ(txt_CharAttrsAt(t, 0, nullptr)->font.size, 30u);
        EXPECT_EQ(txt_CharAttrsAt(t, t->length - 2, nullptr)->font.size, 30u) << "the whole text";
        txt_AttrCommand(TA_UNDERLINE, 1, nullptr);
        EXPECT_TRUE(txt_CharAttrsAt(t, 0, nullptr)->flags & TXT_UNDERLINE);
        txt_AttrCommand(TA_BOLD, 1, nullptr);
        EXPECT_EQ(txt_CharAttrsAt(t, 0, nullptr)->font.style & 1u, 1u);
        EXPECT_EQ(a.p->modified, 1);
        // An attribute command whose setter runs out of memory (the shadow
        // record of a run) leaves the text as it was and the presentation
        // unmarked; a change that was made marks it.  Every k in turn,
        // until the command runs through.
        ColorValue grey{};
        pres_ColorSetRGB(&grey, 90, 90, 90);
        bool kept = false, through = false;
        for (long k = 1; k <= 200 && !through; k++) {
            SCOPED_TRACE(k);
            a.p->modified = 0;
            glx_MemFailAfter(k);
            txt_AttrCommand(TA_SHADOW_COLOR, 1, &grey);
            through = glx_MemFailPending() != 0;
            glx_MemFailAfter(0);
            bool shadowed = txt_CharAttrsAt(t, 0, nullptr)->shadow != nullptr;
            EXPECT_EQ(a.p->modified, shadowed ? 1 : 0);
            if (through) EXPECT_TRUE(shadowed);
            else if (!shadowed) kept = true;
            else txt_SetShadow(t, nullptr, 0, t->length, 2);
        }
        EXPECT_TRUE(kept) << "a failure inside the setter";
        EXPECT_TRUE(through);
        // A bad field shows its notice and changes nothing.
        s = glx_StringFromNative("wide");
        txt_ParaPageSetField(PG_SPACE_BELOW, s);
        glx_StringFree(s);
        float below = txt_ParaAttrsAt(t, 0, nullptr)->space_below;
        txt_ParaApplyPending();
        EXPECT_EQ(g_notices.back(), "PARA1001");
        EXPECT_EQ(txt_ParaAttrsAt(t, 0, nullptr)->space_below, below);
    }
    // With no presentation there is no text to reach.
    EXPECT_EQ(pres_TextPagesTarget(), nullptr);
    pres_TextPagesShutdown();
}
