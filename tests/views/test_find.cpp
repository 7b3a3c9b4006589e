// Find and replace: the word functions by a table of cases; the walk over
// a scene's texts in its fixed order (titles, charts, bullets, the user's
// text objects of the scene's drawing and of its own master drawing) and
// over a presentation round from the scene it began on; replace all as one
// undo step that ends even when the replacement holds the search text; and
// the dialog driven by typing and clicking as a user does.
#include "dialogs_fixture.h"

#include "core/ll2.h"
#include "drawing/dr_path.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "chart/datasheet/ds_sheet.h"
#include "chart/table/tbl_table.h"
#include "views/tool_find.h"

namespace {
using namespace dlgtest;

TEST(FindWords, FindTextByCase) {
    struct Case {
        const char* text;
        const char* pattern;
        int fold, whole;
        int at;   // -1: not found
    } cases[] = {
        {"the cat sat.", "cat", 1, 1, 4},
        {"cats", "cat", 1, 1, -1},
        {"bobcat", "cat", 1, 1, -1},
        {"cat's", "cat", 1, 1, -1},          // the apostrophe belongs to the word
        {"cat, then", "cat", 1, 1, 0},
        {"(cat)", "cat", 1, 1, 1},
        {"cats", "cat", 1, 0, 0},
        {"The CAT", "cat", 1, 0, 4},
        {"The CAT", "cat", 0, 0, -1},
        {"Cat cat", "cat", 0, 0, 4},
        {"", "cat", 1, 0, -1},
        {"cat", "", 1, 0, -1},
        {"ca", "cat", 1, 0, -1},             // a candidate must end within the text
        {"a cat", "cat", 1, 1, 2},           // ends at the text's end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        GlxChar* t = Kit(c.text);
        GlxChar* pat = Kit(c.pattern);
        const GlxChar* m = tool_FindText(t, t, pat, c.fold, c.whole);
        EXPECT_EQ(m ? int(m - t) : -1, c.at);
        glx_StringFree(t);
        glx_StringFree(pat);
    }
    // From a later start, a whole word still looks at the character before it.
    GlxChar* t = Kit("xcat cat");
    GlxChar* pat = Kit("cat");
    const GlxChar* m = tool_FindText(t, t + 1, pat, 1, 1);
    EXPECT_EQ(m ? int(m - t) : -1, 5);
    glx_StringFree(t);
    glx_StringFree(pat);
}

TEST(FindWords, FirstWordAndSeparators) {
    struct Case {
        const char* text;
        const char* word;   // null: none
    } cases[] = {{"  hello world", "hello"}, {"...it's late", "it's"}, {"", nullptr}, {" ,;. ", nullptr},
                 {"one", "one"}};
    for (const Case& c : cases) {
        GlxChar* t = Kit(c.text);
        GlxChar* w = tool_FirstWord(t);
        if (c.word) EXPECT_EQ(Str(w), c.word) << c.text;
        else EXPECT_EQ(w, nullptr) << c.text;
        glx_StringFree(w);
        glx_StringFree(t);
    }
    EXPECT_TRUE(tool_IsSeparator(u' '));
    EXPECT_TRUE(tool_IsSeparator(u','));
    EXPECT_FALSE(tool_IsSeparator(u'\''));
    EXPECT_FALSE(tool_IsSeparator(u'x'));
}

PathRecord* Box() {
    float r[4] = {0, 0, 100, 30};
    return path_NewRect(r);
}

// A text object of the user's (made by the text tool) or a placeholder's.
DrawObject* TextObject(Vrect* v, const char* text, bool users) {
    TextRecord* t = txt_New();
    SetText(t, text);
    float origin[2] = {5, 5};
    DrawObject* o = ob_doc_New(t, origin, Box(), nullptr, v->obm);
    if (users) static_cast<DocKindData*>(o->kind_data)->doc_flags |= 0x40;
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    vr_AddObjects(v, l, 1);
    ll2_destroy(l, nullptr, nullptr);
    return o;
}

class Find : public ::testing::Test {
protected:
    void SetUp() override {
        StartOnce();
        Notices().clear();
    }
    // Every text a walk finds, by its characters, until it finds none.
    static std::vector<std::string> Walk(Presentation* p, Scene* start, const char* pattern, int whole_pres) {
        ToolWalk w{};
        tool_WalkClear(&w);
        w.start = start;
        ToolFound f{};
        GlxChar* pat = Kit(pattern);
        std::vector<std::string> out;
        int restart = 1;
        while (out.size() < 100 && tool_SceneWalkFind(p, pat, 1, 0, restart, &f, &w, whole_pres)) {
            restart = 0;
            std::string s;
            for (char16_t c : f.chars) s.push_back(char(c));
            out.push_back(s + "@" + std::to_string(f.position));
        }
        glx_StringFree(pat);
        return out;
    }
};

TEST_F(Find, TheWalkVisitsASceneInItsOrder) {
    Presentation* p = Make(2);
    Scene* s = pres_SceneByNumber(p, 1);
    SetText(s->title, "title x");
    SetText(s->subtitle, "subtitle x");
    SetText(s->footer, "footer x x");
    SceneChart* data = pres_ChartNew(1, 0);
    AddChartToSlide(p, data, s, nullptr, 0);
    SetText(data->title, "chart title x");
    SetText(data->footer, "chart footer x");
    SceneChart* bullets = pres_ChartNew(CHART_BULLETS, 0);
    AddChartToSlide(p, bullets, s, data, 0);
    Bullet* after = nullptr;
    for (const char* b : {"bullet one x", "bullet two", "bullet three x"}) {
        Bullet* nb = pres_BulletNew(0);
        SetText(nb->text, b);
        pres_InsertBullet(p, nb, bullets, after, 0);
        after = nb;
    }
    SceneChart* more = pres_ChartNew(CHART_BULLETS, 0);
    AddChartToSlide(p, more, s, bullets, 0);
    Bullet* nb = pres_BulletNew(0);
    SetText(nb->text, "second chart x");
    pres_InsertBullet(p, nb, more, nullptr, 0);
    if (!s->drawing) s->drawing = vr_New(nullptr);
    TextObject(s->drawing, "placeholder x", false);   // not the user's: not searched
    TextObject(s->drawing, "drawing words x", true);
    Vrect* own_master = vr_New(nullptr);
    TextObject(own_master, "master words x", true);
    s->master_drawing = own_master;
    SetText(pres_SceneByNumber(p, 2)->title, "following scene x");

    std::vector<std::string> want = {
        "title x@6", "subtitle x@9", "footer x x@7", "footer x x@9", "chart title x@12", "chart footer x@13",
        "bullet one x@11", "bullet three x@13", "second chart x@13", "drawing words x@14", "master words x@13",
    };
    EXPECT_EQ(Walk(p, s, "x", 0), want);
    // Over the presentation the next scene follows, then the walk ends.
    std::vector<std::string> all = want;
    all.push_back("following scene x@16");
    EXPECT_EQ(Walk(p, s, "x", 1), all);
    s->master_drawing = nullptr;
    vr_Destroy(own_master);
    Drop(p);
}

TEST_F(Find, OverThePresentationTheWalkGoesRoundFromItsStart) {
    Presentation* p = Make(5);
    std::vector<std::string> want;
    for (int n : {3, 4, 5, 1, 2}) want.push_back("Scene " + std::to_string(n) + "@0");
    EXPECT_EQ(Walk(p, pres_SceneByNumber(p, 3), "scene", 1), want);
    EXPECT_EQ(Walk(p, pres_SceneByNumber(p, 3), "scene", 0), std::vector<std::string>{"Scene 3@0"});
    Drop(p);
}

class FindDialogTest : public Find {
protected:
    GlxDialog* Open() {
        Issue("C_MB_EDT_FIND");
        return tool_FindDialog();
    }
    static GlxDialogItem* Item(GlxDialog* d, const char* tag) { return glx_DialogFindItemNamed(d, tag); }
    static void Type(GlxDialog* d, const char* tag, const char* text) {
        GlxDialogItem* f = Item(d, tag);
        glx_TextItemSetTextNative(f, "");
        glx_TextItemType(f, text);
    }
    static void Click(GlxDialog* d, const char* tag) {
        glx_ItemClick(Item(d, tag));
        glx_EventProcessPending();
    }
    static std::string Field(GlxDialog* d, const char* tag) {
        GlxChar* s = glx_TextItemGetText(Item(d, tag));
        std::string out = Str(s);
        glx_StringFree(s);
        return out;
    }
    static void SetScope(GlxDialog* d, int whole) {
        glx_ItemSetValue(Item(d, "FR_SLIDE_OR_PRES"), whole);
        Issue("FR_SLIDE_OR_PRES");
    }
};

TEST_F(FindDialogTest, FindShowsTheMatchAndItsScene) {
    Presentation* p = Make(3);
    SetText(pres_SceneByNumber(p, 2)->title, "The Cat sat");
    SetText(pres_SceneByNumber(p, 3)->subtitle, "bobcat and cat");
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    SetScope(d, 1);
    Type(d, "FR_FINDTEXT", "cat");
    glx_ItemSetFocus(Item(d, "FR_FINDTEXT"));   // where the user typed
    glx_EventProcessPending();
    Click(d, "FR_MATCHWORD");   // whole words on
    Click(d, "FR_FIND");
    EXPECT_EQ(Field(d, "FR_CONTEXT"), "The Cat sat");
    EXPECT_EQ(Field(d, "FR_SL_NUM"), "2");
    EXPECT_EQ(Field(d, "FR_SL_TITLE"), "The Cat sat");
    int32_t from = 0, len = 0;
    tool_FindContextSelection(&from, &len);
    EXPECT_EQ(from, 4);
    EXPECT_EQ(len, 3);
    // The field itself shows the match selected.
    int shown_from = -1, shown_len = 0;
    glx_TextItemGetSelection(Item(d, "FR_CONTEXT"), &shown_from, &shown_len);
    EXPECT_EQ(shown_from, 4);
    EXPECT_EQ(shown_len, 3);
    Click(d, "FR_FIND");
    EXPECT_EQ(Field(d, "FR_CONTEXT"), "bobcat and cat");
    tool_FindContextSelection(&from, &len);
    EXPECT_EQ(from, 11);   // bobcat is no whole word
    glx_TextItemGetSelection(Item(d, "FR_CONTEXT"), &shown_from, &shown_len);
    EXPECT_EQ(shown_from, 11);
    EXPECT_EQ(shown_len, 3);
    Click(d, "FR_GOTO");
    EXPECT_EQ(CurrentNumber(p), 3);
    Click(d, "FR_FIND");
    EXPECT_EQ(Field(d, "FR_CONTEXT"), "The text was not found.");
    EXPECT_EQ(Field(d, "FR_SL_NUM"), "");
    // Match case on: the capitalised form is no longer found.
    Click(d, "FR_MATCHCASE");
    pres_SetCurrentScene(p, pres_FirstScene(p));
    Click(d, "FR_FIND");
    EXPECT_EQ(Field(d, "FR_SL_NUM"), "3");
    Click(d, "FR_MATCHCASE");
    Click(d, "FR_MATCHWORD");
    // An empty search text does nothing.
    Type(d, "FR_FINDTEXT", "");
    Click(d, "FR_FIND");
    EXPECT_EQ(Field(d, "FR_SL_NUM"), "3");
    Click(d, "FR_CLOSE");
    EXPECT_FALSE(glx_WindowIsOpen(&d->window));
    Drop(p);
}

TEST_F(FindDialogTest, ReplaceNeedsAMatchAndInsertsAsTyped) {
    Presentation* p = Make(2);
    SetText(pres_SceneByNumber(p, 1)->title, "one CAT here");
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    SetScope(d, 0);
    Type(d, "FR_FINDTEXT", "cat");
    Type(d, "FR_REPLACETEXT", "dog");
    Click(d, "FR_REPLACE");   // nothing found yet
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0], "FINDREPLACE1000");
    Click(d, "FR_FIND");
    Click(d, "FR_REPLACE");
    EXPECT_EQ(TextOf(pres_SceneByNumber(p, 1)->title), "one dog here\n");
    EXPECT_EQ(Field(d, "FR_SL_TITLE"), "one dog here");
    EXPECT_EQ(p->modified, 1);
    // The match is used up.
    Notices().clear();
    Click(d, "FR_REPLACE");
    EXPECT_EQ(Notices(), std::vector<std::string>{"FINDREPLACE1000"});
    undo_undo(p->journal);
    EXPECT_EQ(TextOf(pres_SceneByNumber(p, 1)->title), "one CAT here\n");
    Drop(p);
}

// A match found in a presentation that then closes (a show's end closes
// its presentation), another left current: Replace finds no match waiting
// and touches nothing of the closed one; Find starts over in the current
// presentation, and Replace then works there.
TEST_F(FindDialogTest, AMatchInAPresentationThatClosedIsNotReplaced) {
    Presentation* q = Make(1);
    SetText(pres_SceneByNumber(q, 1)->title, "a cat too");
    Presentation* p = Make(2);
    SetText(pres_SceneByNumber(p, 1)->title, "one cat here");
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    SetScope(d, 1);
    Type(d, "FR_FINDTEXT", "cat");
    Type(d, "FR_REPLACETEXT", "dog");
    Click(d, "FR_FIND");
    ASSERT_EQ(Field(d, "FR_CONTEXT"), "one cat here");
    Drop(p);
    pres_SetCurrent(q);
    Notices().clear();
    Click(d, "FR_REPLACE");
    EXPECT_EQ(Notices(), std::vector<std::string>{"FINDREPLACE1000"});
    EXPECT_EQ(TextOf(pres_SceneByNumber(q, 1)->title), "a cat too\n");
    Click(d, "FR_REPLACE_AND_FIND");   // nothing to replace; the find starts over in q
    EXPECT_EQ(Field(d, "FR_CONTEXT"), "a cat too");
    Notices().clear();
    Click(d, "FR_REPLACE");
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(TextOf(pres_SceneByNumber(q, 1)->title), "a dog too\n");
    Drop(q);
}

TEST_F(FindDialogTest, ReplaceAllIsOneUndoStepAndEnds) {
    Presentation* p = Make(3);
    const char* before[3] = {"cat and cat", "no match", "Cat, cats, cat"};
    for (int i = 0; i < 3; i++) SetText(pres_SceneByNumber(p, i + 1)->title, before[i]);
    SetText(pres_SceneByNumber(p, 2)->subtitle, "a cat in the notes");
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    SetScope(d, 1);
    Type(d, "FR_FINDTEXT", "cat");
    Type(d, "FR_REPLACETEXT", "the cat");   // holds the search text
    pres_SetCurrentScene(p, pres_SceneByNumber(p, 2));
    int groups = p->journal->closed;
    Click(d, "FR_REPLACEALL");
    EXPECT_EQ(TextOf(pres_SceneByNumber(p, 1)->title), "the cat and the cat\n");
    EXPECT_EQ(TextOf(pres_SceneByNumber(p, 2)->subtitle), "a the cat in the notes\n");
    EXPECT_EQ(TextOf(pres_SceneByNumber(p, 3)->title), "the cat, the cats, the cat\n");
    EXPECT_EQ(p->journal->closed, groups + 1);
    // Done: no "not found" after every match was replaced, but how many
    // were, and no notice.
    EXPECT_EQ(Field(d, "FR_CONTEXT"), "Occurrences replaced: 6");
    EXPECT_TRUE(Notices().empty());
    undo_undo(p->journal);
    for (int i = 0; i < 3; i++) EXPECT_EQ(TextOf(pres_SceneByNumber(p, i + 1)->title), std::string(before[i]) + "\n");
    EXPECT_EQ(TextOf(pres_SceneByNumber(p, 2)->subtitle), "a cat in the notes\n");
    // Whole words: cats and Cat's stay.
    SetText(pres_SceneByNumber(p, 3)->title, "cat cats cat's");
    Click(d, "FR_MATCHWORD");
    Type(d, "FR_REPLACETEXT", "dog");
    Issue("C_MB_EDT_FIND");
    Click(d, "FR_REPLACEALL");
    EXPECT_EQ(TextOf(pres_SceneByNumber(p, 3)->title), "dog cats cat's\n");
    Click(d, "FR_MATCHWORD");
    Drop(p);
}
TEST_F(FindDialogTest, DatasheetCellsAreSearchedAfterTheirChartsTexts) {
    Presentation* p = Make(1);
    Scene* s = pres_FirstScene(p);
    SceneChart* c = pres_ChartNew(1, 0);
    AddChartToSlide(p, c, s, nullptr, 0);
    SetText(c->title, "cat chart");
    auto* sheet = static_cast<Datasheet*>(c->content);
    if (!sheet) c->content = sheet = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(ds_SetCell(sheet, DS_TEXT, 2, 1, "north cat", 0), 0);
    SetText(s->footer, "the cat footer");
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    SetScope(d, 0);
    Type(d, "FR_FINDTEXT", "cat");
    Type(d, "FR_REPLACETEXT", "dog");
    Click(d, "FR_FIND");
    EXPECT_EQ(Field(d, "FR_CONTEXT"), "the cat footer");
    Click(d, "FR_FIND");
    EXPECT_EQ(Field(d, "FR_CONTEXT"), "cat chart");
    Click(d, "FR_FIND");   // the datasheet's cell
    EXPECT_EQ(Field(d, "FR_CONTEXT"), "north cat");
    int32_t from = 0, len = 0;
    tool_FindContextSelection(&from, &len);
    EXPECT_EQ(from, 6);
    const ToolWalk* w = tool_FindWalk();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->stage, WALK_DATASHEET);
    Click(d, "FR_REPLACE");
    EXPECT_EQ(std::string(ds_CellText(sheet, 2, 1)), "north dog");
    EXPECT_EQ(Field(d, "FR_CONTEXT"), "north dog");
    Click(d, "FR_FIND");
    EXPECT_EQ(Field(d, "FR_CONTEXT"), "The text was not found.");
    // A cell is searched by the same rules as the other texts: with match
    // case off, "\xc3\xa9lan" finds "\xc3\x89lan", selected by characters.
    ASSERT_EQ(ds_SetCell(sheet, DS_TEXT, 3, 1, "un \xc3\x89lan", 0), 0);
    Type(d, "FR_FINDTEXT", "\xc3\xa9lan");
    Click(d, "FR_FIND");
    EXPECT_EQ(Field(d, "FR_CONTEXT"), "un \xc3\x89lan");
    tool_FindContextSelection(&from, &len);
    EXPECT_EQ(from, 3);
    EXPECT_EQ(len, 4);
    c->content = nullptr;
    ds_FreeDatasheet(sheet);
    Drop(p);
}
}  // namespace

namespace {
// A table's cells are searched after its chart's texts: Find shows a
// cell's match, Replace All changes every cell as it changes the titles,
// and Undo puts them back.
TEST_F(FindDialogTest, FindAndReplaceAllReachTheCellsOfATable) {
    Presentation* p = Make(1);
    tbl_Init();
    SceneChart* c = tbl_AddTable(p, 2, 2);
    ASSERT_NE(c, nullptr);
    TableChart* t = tbl_Of(c);
    ASSERT_TRUE(t && t->cellTexts && t->cellTexts[3] && t->cellTexts[1]);
    SetText(pres_FirstScene(p)->title, "Engineer");
    SetText(t->cellTexts[1], "Chief Engineer");
    SetText(t->cellTexts[3], "Engineer");
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    SetScope(d, 0);
    Type(d, "FR_FINDTEXT", "Engineer");
    Type(d, "FR_REPLACETEXT", "Designer");
    Click(d, "FR_FIND");
    EXPECT_EQ(Field(d, "FR_CONTEXT"), "Engineer");
    Click(d, "FR_FIND");
    EXPECT_EQ(Field(d, "FR_CONTEXT"), "Chief Engineer") << "a cell's match";
    Issue("C_MB_EDT_FIND");
    Click(d, "FR_REPLACEALL");
    EXPECT_EQ(TextOf(pres_FirstScene(p)->title).find("Designer"), 0u);
    EXPECT_NE(TextOf(t->cellTexts[1]).find("Chief Designer"), std::string::npos);
    EXPECT_EQ(TextOf(t->cellTexts[3]).find("Designer"), 0u);
    Drop(p);
}
}  // namespace

namespace {
// Replace All over the whole presentation changes scenes that are not on
// the screen: their sorter pictures are drawn again (they kept the old
// words, and the file saved them so), the untouched scene's is kept.
TEST_F(FindDialogTest, ReplaceAllRedrawsThePicturesOfTheScenesItChanged) {
    Presentation* p = Make(3);
    SetText(pres_SceneByNumber(p, 1)->title, "Engineer");
    SetText(pres_SceneByNumber(p, 2)->title, "Manager");
    SetText(pres_SceneByNumber(p, 3)->title, "Chief Engineer");
    for (int n = 1; n <= 3; n++) pres_SceneByNumber(p, n)->layer_flags &= ~uint32_t(SCENE_THUMB_STALE);
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    SetScope(d, 1);
    Type(d, "FR_FINDTEXT", "Engineer");
    Type(d, "FR_REPLACETEXT", "Designer");
    Click(d, "FR_REPLACEALL");
    ASSERT_EQ(TextOf(pres_SceneByNumber(p, 3)->title).find("Chief Designer"), 0u);
    EXPECT_TRUE(pres_SceneByNumber(p, 1)->layer_flags & SCENE_THUMB_STALE);
    EXPECT_FALSE(pres_SceneByNumber(p, 2)->layer_flags & SCENE_THUMB_STALE);
    EXPECT_TRUE(pres_SceneByNumber(p, 3)->layer_flags & SCENE_THUMB_STALE);
    Drop(p);
}
}  // namespace

namespace {
// Every replacement of Replace All is undone by one Undo, also in texts
// snapshotted by an earlier edit and not changed since.
TEST_F(FindDialogTest, UndoAfterReplaceAllRestoresEveryReplacement) {
    Presentation* p = Make(4);
    for (int n = 1; n <= 4; n++) SetText(pres_SceneByNumber(p, n)->title, "b1 and b1");
    // An earlier edit of scene 2's title, recorded for undo.
    TextRecord* edited = pres_SceneByNumber(p, 2)->title;
    ASSERT_EQ(txt_UndoSnapshot(edited, p->journal, 1), 0);
    auto titles = [&] {
        std::string all;
        for (int n = 1; n <= 4; n++) all += TextOf(pres_SceneByNumber(p, n)->title);
        return all;
    };
    const std::string before = titles();
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    SetScope(d, 1);
    Type(d, "FR_FINDTEXT", "b1");
    Type(d, "FR_REPLACETEXT", "xb1");
    Click(d, "FR_REPLACEALL");
    EXPECT_EQ(TextOf(edited), "xb1 and xb1\n");
    const std::string replaced = titles();
    undo_undo(p->journal);
    EXPECT_EQ(titles(), before) << "one Undo takes back all eight";
    undo_redo(p->journal);
    EXPECT_EQ(titles(), replaced);
    Drop(p);
}
}  // namespace
