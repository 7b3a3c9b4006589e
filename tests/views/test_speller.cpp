// The speller dialog driven as a user drives it, over a presentation with
// misspellings on several scenes, checked with the English lexicon the
// build wrote: start, a suggestion picked, change (one undo step), ignore,
// change all (one undo step, capitals kept), ignore all (stored in lower
// case), add and remove (the user dictionary), the end of the walk, the
// current-scene scope, and a presentation closed while the dialog is open.
#include "dialogs_fixture.h"

#include <cstdlib>

#include "chart/table/tbl_table.h"
#include "common/kv_wait.h"
#include "core/dbg.h"
#include "drawing/dr_color.h"
#include "text/txt_record.h"
#include "core/ll2.h"
#include "spell/spell_glue.h"
#include "views/tool_find.h"
#include "views/tool_shell.h"
#include "views/tool_speller.h"

namespace {
using namespace dlgtest;

// The lexicon folder the checker is given: the build's, unless a case
// names another.
std::string g_lexicon_dir;

int Config(const char* name, char* buf, size_t size) {
    std::string dir = g_lexicon_dir.empty() ? std::string(KV_BUILD_DIR_TEXT) + "/locale/C" : g_lexicon_dir;
    std::string v = std::string(name) == "KV_LOCALE"       ? "C"
                    : std::string(name) == "KV_LOCALE_DIR" ? dir
                                                           : "";
    if (v.empty() || v.size() + 1 > size) return 0;
    std::snprintf(buf, size, "%s", v.c_str());
    return int(v.size());
}

std::vector<std::string> g_spell_notices;
void Notify(const char* message) { g_spell_notices.push_back(message ? message : ""); }

class SpellerDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartOnce();
        Notices().clear();
        static char config[] = "/tmp/kvspellerXXXXXX";
        static bool made = false;
        if (!made && ::mkdtemp(config)) made = true;
        setenv("XDG_CONFIG_HOME", config, 1);
        SpellGlueHooks h{Config, Notify};
        spl_SetHooks(&h);
        spl_ResetForTests();
    }
    void TearDown() override {
        g_lexicon_dir.clear();
        g_spell_notices.clear();
        spl_ResetForTests();
        spl_SetHooks(nullptr);
    }
    static void TearDownTestSuite() { tool_SpellShutdown(); }
    GlxDialog* Open() {
        Issue("C_SPELLCHECK");
        return tool_SpellDialog();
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
    // The selection of "In the text" as the field holds it.
    static void Selected(GlxDialog* d, int32_t* from, int32_t* length) {
        int f = -1, n = 0;
        glx_TextItemGetSelection(Item(d, "SC_CONTEXT"), &f, &n);
        *from = f;
        *length = n;
    }
    static void SetScope(GlxDialog* d, int whole) {
        glx_ItemSetValue(Item(d, "SC_SLIDE_OR_PRES"), whole);
        Issue("SC_SLIDE_OR_PRES");
    }
    static std::vector<std::string> Suggestions(GlxDialog* d) {
        std::vector<std::string> out;
        GlxDialogItem* l = Item(d, "SC_SUGGESTIONS");
        for (int i = 0; i < glx_ListCount(l); i++) {
            GlxChar* s = glx_ListGetString(l, i);
            out.push_back(Str(s));
            glx_StringFree(s);
        }
        return out;
    }
    // A click on the suggestion's row, as the pointer gives it (the list
    // view tells its notify hook; it issues no command of its own).
    static void Pick(GlxDialog* d, const std::string& word) {
        std::vector<std::string> rows = Suggestions(d);
        auto it = std::find(rows.begin(), rows.end(), word);
        ASSERT_NE(it, rows.end()) << word;
        const int wanted = int(it - rows.begin());
        GlxDialogItem* l = Item(d, "SC_SUGGESTIONS");
        GlxRect wr;
        glx_ItemGetWindowRect(l, &wr);
        const int x = wr.w / 2;   // the list's own point, y up
        int y = -1;
        for (int py = wr.h - 1; py >= 0 && y < 0; py--) {
            int row = -1, col = -1;
            if (glx_ListViewPointToCell(l, x, py, &row, &col) && row == wanted) y = py - 3;
        }
        ASSERT_GE(y, 0) << "the row of " << word << " is in view";
        for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
            GlxInputEvent e{};
            e.type = type;
            e.x = wr.x + x;
            e.y = wr.y + y;
            e.click_count = 1;
            e.window = &d->window;
            glx_WindowSimulateInput(&d->window, &e);
            glx_EventProcessPending();
        }
        ASSERT_EQ(glx_ListGetSelection(l), wanted);
    }
    static bool ButtonsOn(GlxDialog* d) {
        int on = 0;
        for (const char* b : {"SC_IGNORE", "SC_IGNOREALL", "SC_CHANGE", "SC_CHANGEALL", "SC_GOTO"})
            on += glx_ItemIsEnabled(Item(d, b)) ? 1 : 0;
        EXPECT_TRUE(on == 0 || on == 5);
        return on == 5;
    }
    static Bullet* AddBullets(Presentation* p, Scene* s, std::initializer_list<const char*> texts) {
        SceneChart* c = pres_ChartNew(CHART_BULLETS, 0);
        AddChartToSlide(p, c, s, nullptr, 0);
        Bullet* after = nullptr;
        for (const char* t : texts) {
            Bullet* b = pres_BulletNew(0);
            SetText(b->text, t);
            pres_InsertBullet(p, b, c, after, 0);
            after = b;
        }
        return after;
    }
    static std::string BulletText(Scene* s, int n) {
        auto* c = static_cast<SceneChart*>(s->charts->head->data);
        Ll2Node* node = static_cast<Ll2List*>(c->content)->head;
        while (n-- > 0 && node) node = node->next;
        return node ? TextOf(static_cast<Bullet*>(node->data)->text) : "";
    }
    static bool Accepted(const char* word) {
        SpellCheckResult r{};
        GlxChar* w = Kit(word);
        spl_CheckWord(w, &r);
        glx_StringFree(w);
        glx_StringFree(r.suggestions);
        return r.status == SPELL_STATUS_OK;
    }
};

TEST_F(SpellerDialogTest, EveryCommandOverAPresentationWithErrorsOnSeveralScenes) {
    Presentation* p = Make(3);
    Scene* s1 = pres_SceneByNumber(p, 1);
    Scene* s2 = pres_SceneByNumber(p, 2);
    Scene* s3 = pres_SceneByNumber(p, 3);
    SetText(s1->title, "Teh first scene");
    SetText(s1->subtitle, "We recieve goods");
    SetText(s2->title, "Second scene");
    AddBullets(p, s2, {"wrold peace", "Teh end of teh wrold"});
    SetText(s3->title, "Qzxvbnk here");
    SetText(s3->footer, "teh last Wrold");
    pres_SetCurrentScene(p, s2);
    pres_ClearModified(p);

    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(ButtonsOn(d));
    SetScope(d, 1);   // the whole presentation: from scene 1 whatever the current one
    Click(d, "SC_START");
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "Teh");
    EXPECT_EQ(Field(d, "SC_SL_NUM"), "1");
    EXPECT_EQ(Field(d, "SC_SL_TITLE"), "Teh first scene");
    EXPECT_EQ(Field(d, "SC_CONTEXT"), "Teh first scene");
    int32_t from = -1, length = -1;
    Selected(d, &from, &length);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(length, 3);
    EXPECT_TRUE(ButtonsOn(d));
    std::vector<std::string> rows = Suggestions(d);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(Field(d, "SC_REPLACETEXT"), rows[0]);   // the first suggestion is offered
    Pick(d, "The");
    EXPECT_EQ(Field(d, "SC_REPLACETEXT"), "The");

    // Change: one undo step; the check goes on behind the replacement,
    // and the presentation's views are asked to show it at once.
    static Presentation* redrawn = nullptr;
    const ToolShellHooks before = *tool_ShellHooks();
    ToolShellHooks counting = before;
    counting.redraw_views = [](Presentation* q) { redrawn = q; };
    tool_SetShellHooks(&counting);
    Click(d, "SC_CHANGE");
    tool_SetShellHooks(&before);
    EXPECT_EQ(redrawn, p);
    EXPECT_EQ(TextOf(s1->title), "The first scene\n");
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "recieve");
    EXPECT_EQ(Field(d, "SC_SL_TITLE"), "The first scene");
    EXPECT_EQ(Field(d, "SC_REPLACETEXT"), "receive");
    EXPECT_EQ(glx_ListGetSelection(Item(d, "SC_SUGGESTIONS")), 0) << "the offered row, not the one picked before";
    Selected(d, &from, &length);
    EXPECT_EQ(from, 3);

    // Ignore: the next word.
    Click(d, "SC_IGNORE");
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "wrold");
    EXPECT_EQ(Field(d, "SC_SL_NUM"), "2");

    // Change all: every occurrence after it, a capital kept; one undo step.
    Type(d, "SC_REPLACETEXT", "world");
    Click(d, "SC_CHANGEALL");
    EXPECT_EQ(BulletText(s2, 0), "world peace\n");
    EXPECT_EQ(BulletText(s2, 1), "Teh end of teh world\n");
    EXPECT_EQ(TextOf(s3->footer), "teh last World\n");
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "Teh");   // the check went on in the bullet

    // Ignore all: stored in lower case, so the lower-case ones are passed over.
    Click(d, "SC_IGNOREALL");
    EXPECT_EQ(tool_SpellIgnoredWords(), std::vector<std::u16string>{u"teh"});
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "Qzxvbnk");
    EXPECT_EQ(Field(d, "SC_SL_NUM"), "3");
    Selected(d, &from, &length);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(length, 7);

    // Go to: the walk's scene becomes current.
    Click(d, "SC_GOTO");
    EXPECT_EQ(CurrentNumber(p), 3);

    // Add: the word goes into the user dictionary and stays shown; Ignore
    // goes on, and the rest is right or ignored, so the walk ends.  Remove
    // takes the word out again.
    Click(d, "SC_ADD");
    EXPECT_TRUE(Accepted("Qzxvbnk"));
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "Qzxvbnk");
    Click(d, "SC_IGNORE");
    EXPECT_EQ(Field(d, "SC_CONTEXT"), "The spelling check is complete.");
    Type(d, "SC_REPLACETEXT", "Qzxvbnk");
    Click(d, "SC_REMOVE");
    EXPECT_FALSE(Accepted("Qzxvbnk"));
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "");
    EXPECT_EQ(Field(d, "SC_SL_NUM"), "");
    EXPECT_FALSE(ButtonsOn(d));

    // Undo: the change all as one step, then the change.
    ASSERT_EQ(undo_undo(p->journal), 0);
    EXPECT_EQ(BulletText(s2, 0), "wrold peace\n");
    EXPECT_EQ(BulletText(s2, 1), "Teh end of teh wrold\n");
    EXPECT_EQ(TextOf(s3->footer), "teh last Wrold\n");
    EXPECT_EQ(TextOf(s1->title), "The first scene\n");
    ASSERT_EQ(undo_undo(p->journal), 0);
    EXPECT_EQ(TextOf(s1->title), "Teh first scene\n");
    ASSERT_EQ(undo_redo(p->journal), 0);
    EXPECT_EQ(TextOf(s1->title), "The first scene\n");

    // The current scene only: the check ends after the scene's last text.
    SetScope(d, 0);
    pres_SetCurrentScene(p, s2);
    Click(d, "SC_START");
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "wrold");
    Click(d, "SC_IGNOREALL");
    // The list holds "teh": the capitalised word is shown again, the small one not.
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "Teh");
    Selected(d, &from, &length);
    EXPECT_EQ(from, 0);
    Click(d, "SC_IGNORE");
    EXPECT_EQ(Field(d, "SC_CONTEXT"), "The spelling check is complete.");
    // After the end, ignore (its command: the button is off) starts a new walk.
    Issue("SC_IGNORE");
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "Teh");
    Click(d, "SC_CLOSE");
    Drop(p);
}

TEST_F(SpellerDialogTest, APresentationClosedWhileTheDialogIsOpenLeavesItHarmless) {
    Presentation* p = Make(2);
    SetText(pres_SceneByNumber(p, 2)->title, "Recieve this");
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    SetScope(d, 1);
    Click(d, "SC_START");
    ASSERT_EQ(Field(d, "SC_FINDTEXT"), "Recieve");
    EXPECT_EQ(Field(d, "SC_REPLACETEXT"), "Receive");
    Drop(p);   // the walk stood on its scene
    EXPECT_EQ(tool_SpellWalk()->scene, nullptr);
    EXPECT_FALSE(ButtonsOn(d));
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "");
    for (const char* c : {"SC_CHANGE", "SC_CHANGEALL", "SC_IGNORE", "SC_IGNOREALL", "SC_GOTO", "SC_START"})
        Issue(c);   // no presentation: nothing happens
    EXPECT_EQ(tool_SpellWalk()->scene, nullptr);
    // A new presentation is walked from its own start.
    Presentation* q = Make(1);
    SetText(pres_FirstScene(q)->title, "Anothr one");
    Click(d, "SC_START");
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "Anothr");
    Click(d, "SC_CLOSE");
    Drop(q);
}

// Without a lexicon the checker says it cannot check; the dialog then
// shows no word and does not claim that the check is complete.  Once the
// lexicon is there, Start checks as usual.
TEST_F(SpellerDialogTest, WithoutALexiconTheCheckIsNotReportedComplete) {
    static char empty[] = "/tmp/kvnolexXXXXXX";
    ASSERT_NE(::mkdtemp(empty), nullptr);
    g_lexicon_dir = empty;
    g_spell_notices.clear();
    spl_ResetForTests();
    Presentation* p = Make(2);
    SetText(pres_SceneByNumber(p, 1)->title, "Teh first scene");
    SetText(pres_SceneByNumber(p, 2)->title, "Recieve this");
    pres_ClearModified(p);
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    SetScope(d, 1);
    Click(d, "SC_START");
    EXPECT_EQ(g_spell_notices.size(), 1u);   // told once, not once per word
    EXPECT_NE(Field(d, "SC_CONTEXT"), "The spelling check is complete.");
    EXPECT_EQ(Field(d, "SC_CONTEXT"), "");
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "");
    EXPECT_FALSE(ButtonsOn(d));
    EXPECT_EQ(TextOf(pres_SceneByNumber(p, 1)->title), "Teh first scene\n");
    EXPECT_EQ(p->modified, 0);

    g_lexicon_dir.clear();
    spl_ResetForTests();
    Click(d, "SC_START");
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "Teh");
    EXPECT_TRUE(ButtonsOn(d));
    Click(d, "SC_CLOSE");
    Drop(p);
    ::rmdir(empty);
}

}  // namespace

namespace {
// A misspelt word in a table's cell is offered as the others are, after
// the scene's texts, and Change puts the suggestion into the cell.
TEST_F(SpellerDialogTest, AMisspeltWordInATableCellIsOffered) {
    Presentation* p = Make(1);
    tbl_Init();
    SceneChart* c = tbl_AddTable(p, 2, 2);
    ASSERT_NE(c, nullptr);
    TableChart* t = tbl_Of(c);
    ASSERT_TRUE(t && t->cellTexts && t->cellTexts[2]);
    SetText(pres_FirstScene(p)->title, "Teh plan");
    SetText(t->cellTexts[2], "We recieve");
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    SetScope(d, 1);
    Click(d, "SC_START");
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "Teh");
    Click(d, "SC_IGNORE");
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "recieve") << "the cell's word";
    EXPECT_EQ(Field(d, "SC_CONTEXT"), "We recieve");
    Pick(d, "receive");
    Click(d, "SC_CHANGE");
    EXPECT_EQ(TextOf(t->cellTexts[2]).find("We receive"), 0u);
    Click(d, "SC_CLOSE");
    Drop(p);
}
}  // namespace

namespace {
// Add to Dictionary puts the word shown into the user dictionary and does
// nothing more: the word stays shown with its buttons until the user goes
// on.  Help writes its debug line and opens nothing.
TEST_F(SpellerDialogTest, AddToDictionaryOnlyAddsTheWordAndHelpOnlyWritesItsLine) {
    Presentation* p = Make(2);
    SetText(pres_SceneByNumber(p, 1)->title, "Plan Wqxzvyk");
    SetText(pres_SceneByNumber(p, 2)->title, "Zqvwxbk again");
    pres_ClearModified(p);
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    SetScope(d, 1);
    Click(d, "SC_START");
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "Wqxzvyk");
    Click(d, "SC_ADD");
    EXPECT_TRUE(Accepted("Wqxzvyk"));
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "Wqxzvyk");
    EXPECT_EQ(Field(d, "SC_SL_NUM"), "1");
    EXPECT_TRUE(ButtonsOn(d));
    Click(d, "SC_IGNORE");
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "Zqvwxbk");
    EXPECT_EQ(Field(d, "SC_SL_NUM"), "2");
    Click(d, "SC_ADD");
    EXPECT_TRUE(Accepted("Zqvwxbk"));
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "Zqvwxbk");
    Click(d, "SC_IGNORE");
    EXPECT_EQ(Field(d, "SC_CONTEXT"), "The spelling check is complete.");
    EXPECT_EQ(Field(d, "SC_FINDTEXT"), "");
    EXPECT_FALSE(ButtonsOn(d));
    // Help: a debug line; no help topic asked for.
    static int helped = 0;
    const ToolShellHooks before = *tool_ShellHooks();
    ToolShellHooks counting = before;
    counting.help = [](const char*) { helped++; };
    tool_SetShellHooks(&counting);
    char debug[] = "/tmp/kvspelldbgXXXXXX";
    const int fd = ::mkstemp(debug);
    ASSERT_GE(fd, 0);
    ::close(fd);
    dbg_open(debug);
    Click(d, "SC_HELP");
    dbg_close();
    tool_SetShellHooks(&before);
    EXPECT_EQ(helped, 0);
    std::string said;
    if (FILE* f = std::fopen(debug, "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) said += line;
        std::fclose(f);
    }
    ::unlink(debug);
    EXPECT_EQ(said, "help for the speller not yet implemented\n");
    for (const char* w : {"Wqxzvyk", "Zqvwxbk"}) {
        Type(d, "SC_REPLACETEXT", w);
        Click(d, "SC_REMOVE");
    }
    Click(d, "SC_CLOSE");
    Drop(p);
}
}  // namespace

namespace {
// The word shown is selected in "In the text" and scrolled into view, also
// at the end of a text longer than the field.  Change All on the last
// word of a text gives the replacement the look of the word it replaces.
TEST_F(SpellerDialogTest, TheWordIsSelectedInItsTextAndAReplacementKeepsItsLook) {
    Presentation* p = Make(2);
    Scene* s1 = pres_SceneByNumber(p, 1);
    Scene* s2 = pres_SceneByNumber(p, 2);
    const std::string plain =
        "This title runs on and on with many plain words so that it is much wider than the field ";
    SetText(s1->title, (plain + "mispeled").c_str());
    SetText(s2->title, "Mispeled");
    // The titles in a colour and size of their own.
    ColorValue red{};
    clr_SetRGB(&red, 200, 30, 30);
    for (TextRecord* t : {s1->title, s2->title}) {
        txt_SetColor(t, &red, 0, t->length - 1, 2);
        txt_SetSize(t, 30, 0, t->length - 1, 2);
    }
    pres_ClearModified(p);
    GlxDialog* d = Open();
    ASSERT_NE(d, nullptr);
    SetScope(d, 1);
    Click(d, "SC_START");
    ASSERT_EQ(Field(d, "SC_FINDTEXT"), "mispeled");
    int32_t from = -1, length = -1;
    Selected(d, &from, &length);
    EXPECT_EQ(from, int32_t(plain.size()));
    EXPECT_EQ(length, 8);
    GlxDialogItem* context = Item(d, "SC_CONTEXT");
    EXPECT_EQ(glx_TextItemShowsRange(context, 0, int(plain.size()) + 8), 0) << "the text is wider than the field";
    kvt::WaitUntil("the word scrolled into view", [&] {
        glx_EventProcessPending();
        return glx_TextItemShowsRange(context, from, length) == 1;
    });
    EXPECT_EQ(glx_TextItemShowsRange(context, from, length), 1);

    Type(d, "SC_REPLACETEXT", "misspelled");
    Click(d, "SC_CHANGEALL");
    EXPECT_EQ(TextOf(s1->title), plain + "misspelled\n");
    EXPECT_EQ(TextOf(s2->title), "Misspelled\n");
    for (TextRecord* t : {s1->title, s2->title}) {
        const int32_t at = t->length - 2;   // the replacement's last letter
        CharAttrs* a = txt_CharAttrsAt(t, at, nullptr);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->font.size, 30u);
        EXPECT_TRUE(clr_Equal(&a->color, &red)) << TextOf(t);
        a = txt_CharAttrsAt(t, t->length - 11, nullptr);   // its first letter
        EXPECT_EQ(a->font.size, 30u);
        EXPECT_TRUE(clr_Equal(&a->color, &red)) << TextOf(t);
    }
    Click(d, "SC_CLOSE");
    Drop(p);
}
}  // namespace
