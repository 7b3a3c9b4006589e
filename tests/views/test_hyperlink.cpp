// The hyperlink and button page: every kind of record written to a target
// (an object, two objects, a scene, nothing) by the page's commands and
// typed fields, against a table; the record a target had is let go of and
// the presentation marked modified; records nobody takes are freed; the
// scene list follows the presentation; chosen files are stored relative
// to the document; the picture toggles.
#include "dialogs_fixture.h"
#include "common/kv_wait.h"

#include <unistd.h>

#include "core/ll2.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "kit/glx_image.h"
#include "raster/pmap.h"
#include "views/tool_hyperlink.h"

namespace {
using namespace dlgtest;

void Announce(int category, int code, void* subject, void* context) {
    EventRecord e{};
    e.category = category;
    e.code = code;
    e.subject = subject;
    e.context = context;
    evt_broadcast(&e);
}

int g_link_events = 0;
void* g_link_context = reinterpret_cast<void*>(1);
int count_links(EventRecord* e) {
    g_link_events++;
    g_link_context = e->context;
    return 1;
}

class Hyperlink : public ::testing::Test {
protected:
    void SetUp() override {
        StartOnce();
        Notices().clear();
        p = Make(4);
        Issue("EDIT_LINK");
        d = tool_LinkPageDialog();
        ASSERT_NE(d, nullptr);
        Scene* s = pres_FirstScene(p);
        if (!s->drawing) s->drawing = vr_New(nullptr);
        v = s->drawing;
        a = Add(10);
        b = Add(100);
        ASSERT_EQ(ve_AttachEditState(v, nullptr), 0);
        ASSERT_EQ(ve_BeginEditing(v, nullptr), 0);
        evt_register(&handler, 1, count_links);
        g_link_events = 0;
    }
    void TearDown() override {
        evt_unregister(&handler, 1);
        ve_EndEditing(v);
        ve_DetachEditState(v);
        Announce(PRES_EVT_CATEGORY, PRES_EVT_CURRENT_PRES, nullptr, nullptr);   // the page lets go
        Drop(p);
    }
    DrawObject* Add(float x) {
        DrawObject* o = ob_rf_New(x, 10, 50, 50, 0, nullptr, v->obm);
        Ll2List* l = ll2_create();
        ll2_append(l, o);
        vr_AddObjects(v, l, 1);
        ll2_destroy(l, nullptr, nullptr);
        return o;
    }
    void Select(std::initializer_list<DrawObject*> objects) {
        for (DrawObject* o : {a, b}) ve_DeselectObject(v, o, 0);
        for (DrawObject* o : objects) ve_SelectObject(v, o, 1, 0);
        Announce(17, 0, nullptr, v);
    }
    GlxDialogItem* Item(const char* tag) { return glx_DialogFindItemNamed(d, tag); }
    void Type(const char* tag, const char* text) {
        glx_TextItemSetTextNative(Item(tag), "");
        glx_TextItemType(Item(tag), text);
    }
    std::string Field(const char* tag) {
        GlxChar* s = glx_TextItemGetText(Item(tag));
        std::string out = Str(s);
        glx_StringFree(s);
        return out;
    }
    // Lets the kit's loop run until the page's one-second apply has fired.
    void WaitForApply() {
        EXPECT_TRUE(kvt::WaitUntil("the link page's apply", [] {
            glx_EventProcessPending();
            return !tool_LinkPending();
        }));
    }
    Presentation* p = nullptr;
    GlxDialog* d = nullptr;
    Vrect* v = nullptr;
    DrawObject *a = nullptr, *b = nullptr;
    EventHandler handler{0, 0, 27, 0, nullptr, nullptr};
};

TEST_F(Hyperlink, ActionsAreWrittenToTheSelectedObject) {
    Select({a});
    EXPECT_EQ(tool_CurrentLink(), nullptr);
    EXPECT_EQ(tool_LinkKind(), LINK_NONE);
    struct Case {
        const char* command;
        int32_t kind;
    } cases[] = {
        {"HB_NEXT_SLIDE", LINK_NEXT}, {"HB_PREV_SLIDE", LINK_PREV}, {"HB_FIRST_SLIDE", LINK_FIRST},
        {"HB_LAST_SLIDE", LINK_LAST}, {"HB_CLOSE", LINK_CLOSE},      {"HB_RETURN", LINK_RETURN},
        {"HB_RUN", LINK_RUN},         {"HB_STOP", LINK_STOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        LinkRecord* before = ob_HostData(a);
        link_Retain(before);   // kept alive to see the page let go of it
        int holders = before ? before->holders : 0;
        p->modified = p->changed = 0;
        g_link_events = 0;
        Issue(c.command);
        LinkRecord* now = ob_HostData(a);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->kind, c.kind);
        EXPECT_EQ(tool_CurrentLink(), now);
        EXPECT_EQ(p->modified, 1);   // closing asks to save
        EXPECT_EQ(p->changed, 1);
        EXPECT_EQ(g_link_events, 1);
        EXPECT_EQ(g_link_context, a);
        if (before) {
            EXPECT_EQ(before->holders, holders - 1);   // the object let go of it
            link_Release(before);                      // and with it the last holder
        }
    }
    // None removes the link.
    Issue("HB_NONE");
    EXPECT_EQ(ob_HostData(a), nullptr);
}

TEST_F(Hyperlink, GoToStoresTheSceneIdAndFollowsItsScene) {
    Select({a});
    Scene* third = pres_SceneByNumber(p, 3);
    EXPECT_EQ(glx_ListCount(Item("HB_SNUM")), 4);
    GlxChar* row = glx_ListGetString(Item("HB_SNUM"), 2);
    EXPECT_EQ(Str(row), "[3] Scene 3");
    glx_StringFree(row);
    // Without a scene chosen nothing is stored.
    glx_ListSetSelection(Item("HB_SNUM"), -1);
    Issue("HB_GOTO");
    EXPECT_EQ(ob_HostData(a), nullptr);
    EXPECT_EQ(g_link_events, 0);
    glx_ListSetSelection(Item("HB_SNUM"), 2);
    Issue("HB_GOTO");
    ASSERT_NE(ob_HostData(a), nullptr);
    EXPECT_EQ(ob_HostData(a)->kind, LINK_GOTO);
    EXPECT_EQ(ob_HostData(a)->scene_id, third->id);
    // The scene moves to the front: loading selects its new row.
    RemoveSlide(third, p, 0);
    pres_InsertScene(third, p, 1, 0);
    glx_ListSetSelection(Item("HB_SNUM"), -1);
    tool_LinkRefresh();
    EXPECT_EQ(glx_ListGetSelection(Item("HB_SNUM")), 0);
    EXPECT_EQ(glx_ItemGetValue(Item("HB_ACTION")), 8);   // "Go to scene"
}

TEST_F(Hyperlink, TypedTargetsApplyOnceAfterAPause) {
    Select({a});
    Issue("ADD_MEDIA");
    EXPECT_EQ(tool_LinkKind(), LINK_TARGET);
    EXPECT_EQ(ob_HostData(a), nullptr);      // an empty target stores nothing
    for (const char* step : {"h", "ht", "http://example.org/"}) {
        glx_TextItemSetTextNative(Item("HB_LINKTO_NAME"), "");
        glx_TextItemType(Item("HB_LINKTO_NAME"), step);
        EXPECT_EQ(ob_HostData(a), nullptr);  // not per keystroke
        EXPECT_EQ(tool_LinkPending(), 1);
    }
    Type("HB_DESC", "the site");
    WaitForApply();
    ASSERT_NE(ob_HostData(a), nullptr);
    EXPECT_EQ(ob_HostData(a)->kind, LINK_TARGET);
    EXPECT_EQ(Str(ob_HostData(a)->url), "http://example.org/");
    EXPECT_EQ(Str(ob_HostData(a)->description), "the site");
    EXPECT_EQ(g_link_events, 1);
    // A launch part with an empty program changes nothing on the target.
    LinkRecord* kept = ob_HostData(a);
    Issue("ADD_APPLICATION");
    EXPECT_EQ(tool_LinkKind(), LINK_LAUNCH);
    EXPECT_EQ(ob_HostData(a), kept);
    Type("HB_APP_NAME", "/usr/bin/true");
    Type("HB_ARGS", "-x");
    Issue("HB_CONFIRM_APPLY");
    ASSERT_NE(ob_HostData(a), nullptr);
    EXPECT_EQ(ob_HostData(a)->kind, LINK_LAUNCH);
    EXPECT_EQ(Str(ob_HostData(a)->program), "/usr/bin/true");
    EXPECT_EQ(Str(ob_HostData(a)->arguments), "-x");
    // Selecting another object shows its (empty) record; back again shows ours.
    Select({b});
    EXPECT_EQ(tool_LinkKind(), LINK_NONE);
    EXPECT_EQ(Field("HB_APP_NAME"), "");
    Select({a});
    EXPECT_EQ(tool_LinkKind(), LINK_LAUNCH);
    EXPECT_EQ(Field("HB_APP_NAME"), "/usr/bin/true");
}

TEST_F(Hyperlink, TwoObjectsShareTheRecordAndAScenesBackgroundCarriesIt) {
    Select({a, b});
    Issue("HB_STOP");
    ASSERT_NE(ob_HostData(a), nullptr);
    EXPECT_EQ(ob_HostData(a), ob_HostData(b));
    EXPECT_EQ(tool_CurrentLink(), nullptr);   // the page shows nothing for the pair
    Scene* s = pres_SceneByNumber(p, 2);
    // The scene's background (none yet, or the one it took from the title
    // master) carries no link.
    ASSERT_TRUE(!s->scene_object || !ob_HostData(s->scene_object));
    Announce(PRES_EVT_CATEGORY, 82, s, p);
    p->modified = 0;
    Issue("HB_LAST_SLIDE");
    ASSERT_NE(s->scene_object, nullptr);
    ASSERT_NE(ob_HostData(s->scene_object), nullptr);
    EXPECT_EQ(ob_HostData(s->scene_object)->kind, LINK_LAST);
    EXPECT_EQ(s->object_action, 1);
    EXPECT_EQ(p->modified, 1);
    EXPECT_EQ(tool_CurrentLink(), ob_HostData(s->scene_object));
    // With no target the record goes to nobody (and is not kept).
    Announce(PRES_EVT_CATEGORY, PRES_EVT_CURRENT_PRES, nullptr, p);
    g_link_events = 0;
    p->modified = 0;
    Issue("HB_NEXT_SLIDE");
    EXPECT_EQ(g_link_events, 1);
    EXPECT_EQ(g_link_context, nullptr);
    EXPECT_EQ(p->modified, 0);
}

TEST_F(Hyperlink, TheSceneListFollowsThePresentation) {
    GlxDialogItem* list = Item("HB_SNUM");
    EXPECT_EQ(glx_ListCount(list), 4);
    Scene* s = pres_SceneNew(p, 0);
    SetText(s->title, "Added");
    pres_InsertScene(s, p, 5, 0);
    EXPECT_EQ(glx_ListCount(list), 5);
    GlxChar* row = glx_ListGetString(list, 4);
    EXPECT_EQ(Str(row), "[5] Added");
    glx_StringFree(row);
    Scene* gone = pres_SceneByNumber(p, 2);
    RemoveSlide(gone, p, 0);
    pres_SceneDestroy(gone);
    EXPECT_EQ(glx_ListCount(list), 4);
    // A title edited: the list is filled again.
    txt_InsertString(pres_FirstScene(p)->title, 0, u"New ", 1, 1);
    row = glx_ListGetString(list, 0);
    EXPECT_EQ(Str(row), "[1] New Scene 1");
    glx_StringFree(row);
}

TEST_F(Hyperlink, ChosenFilesAreStoredRelativeToTheDocument) {
    Select({a});
    Issue("ADD_MEDIA");
    struct Case {
        const char* chosen;
        const char* stored;
    } cases[] = {
        {"/talks/year/b.zeb", "b.zeb"},
        {"/talks/year/old/c.zeb", "old/c.zeb"},
        {"/elsewhere/d.zeb", "file:///elsewhere/d.zeb"},
    };
    // The document's path as a saved presentation keeps it (a file URL),
    // and as a plain local path.
    for (const char* doc : {"file:///talks/year/review.zeb", "/talks/year/review.zeb"}) {
        glx_StringFree(p->path);
        p->path = Kit(doc);
        const bool url = std::string(doc).rfind("file:", 0) == 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(doc) + ": " + c.chosen);
            GlxChar* path = Kit(c.chosen);
            Announce(26, 0, const_cast<GlxTagRec*>(glx_InternTag("HB_CHOOSE_LINK")), path);
            glx_StringFree(path);
            const std::string stored = c.stored;
            EXPECT_EQ(Field("HB_LINKTO_NAME"), url || stored.rfind("file://", 0) != 0 ? stored : stored.substr(7));
        }
    }
    // Another command's result, or none, is not the page's.
    GlxChar* other = Kit("/x/y.zeb");
    Announce(26, 0, const_cast<GlxTagRec*>(glx_InternTag("C_MB_FIL_OPEN")), other);
    Announce(26, 0, const_cast<GlxTagRec*>(glx_InternTag("HB_CHOOSE_LINK")), nullptr);
    glx_StringFree(other);
    EXPECT_EQ(Field("HB_LINKTO_NAME"), "/elsewhere/d.zeb");
    WaitForApply();
    ASSERT_NE(ob_HostData(a), nullptr);
    EXPECT_EQ(Str(ob_HostData(a)->url), "/elsewhere/d.zeb");
}

TEST_F(Hyperlink, APictureGoesIntoTheRecordWhileItsCellIsOn) {
    Select({a});
    Issue("ADD_MEDIA");
    Type("HB_LINKTO_NAME", "http://example.org/");
    pmap* pic = pmap_create(40, 20, 24, nullptr);
    ASSERT_NE(pic, nullptr);
    Announce(18, 0, const_cast<GlxTagRec*>(glx_InternTag("HB_CHOOSE_IMAGE")), pic);
    pmap_Free(pic);
    EXPECT_EQ(tool_LinkUsePicture(), 1);
    ASSERT_NE(tool_LinkPicture(), nullptr);
    ASSERT_NE(ob_HostData(a), nullptr);
    ASSERT_NE(ob_HostData(a)->image, nullptr);
    EXPECT_EQ(ob_HostData(a)->image->width, 40);
    Issue("HB_IMAGE");   // off
    EXPECT_EQ(tool_LinkUsePicture(), 0);
    ASSERT_NE(ob_HostData(a), nullptr);
    EXPECT_EQ(ob_HostData(a)->image, nullptr);
    Issue("HB_IMAGE");   // on again
    EXPECT_NE(ob_HostData(a)->image, nullptr);
    Issue("HB_DISABLED");
    EXPECT_EQ(tool_LinkDisabled(), 1);
    Issue("HB_ENABLED");
    EXPECT_EQ(tool_LinkDisabled(), 0);
}
}  // namespace

namespace {
using namespace dlgtest;

struct Calls {
    std::vector<std::string> log;
};
Calls g_calls;
int RunProgram(const GlxChar* prog, const GlxChar* args, const GlxChar* dir) {
    g_calls.log.push_back("run " + Str(prog) + " " + Str(args) + " in " + Str(dir));
    return 0;
}
void MailTo(Presentation*, const GlxChar* address) { g_calls.log.push_back("mail " + Str(address)); }
void RailAdd(const GlxChar* url, const GlxImage*, const GlxChar* desc) {
    g_calls.log.push_back("add " + Str(url) + " " + Str(desc));
}
void RailRemove(const GlxChar* url) { g_calls.log.push_back("remove " + Str(url)); }
int Open(const GlxChar* path, int dialog, int viewer) {
    g_calls.log.push_back("open " + Str(path) + " " + std::to_string(dialog) + std::to_string(viewer));
    return 0;
}

TEST_F(Hyperlink, TestFollowAndTheToolStripGoWhereTheKindSays) {
    const ToolLinkHooks hooks = {
        .show_part = nullptr, .page_shown = nullptr, .open_page = nullptr, .run_program = RunProgram,
        .mail_to = MailTo, .toolrail_add = RailAdd, .toolrail_remove = RailRemove, .open_document = Open,
    };
    tool_SetLinkHooks(&hooks);
    g_calls.log.clear();
    Select({a});
    Issue("ADD_APPLICATION");
    Type("HB_APP_NAME", "/bin/echo");
    Type("HB_ARGS", "hi");
    Type("HB_RUN_DIR", "/tmp");
    Issue("HB_TEST");
    Issue("HB_TR_ADD");   // not a hyperlink: nothing
    Issue("ADD_MEDIA");
    Type("HB_LINKTO_NAME", "mailto:ann@example.org");
    Issue("HB_TEST_LINK");
    Issue("HB_EDIT_LINK");
    Type("HB_LINKTO_NAME", "talk.zeb");
    Type("HB_DESC", "the talk");
    Issue("HB_TEST_LINK");   // applies first, then opens
    EXPECT_EQ(tool_LinkPending(), 0);
    ASSERT_NE(ob_HostData(a), nullptr);
    EXPECT_EQ(Str(ob_HostData(a)->url), "talk.zeb");
    Issue("HB_EDIT_LINK");
    Issue("HB_TR_ADD");
    Issue("HB_TR_DEL");
    std::vector<std::string> want = {
        "run /bin/echo hi in /tmp", "mail ann@example.org", "mail ann@example.org", "open talk.zeb 11",
        "open talk.zeb 10",         "add talk.zeb the talk", "remove talk.zeb",
    };
    EXPECT_EQ(g_calls.log, want);
    app_ToolDialogsInit();   // the shell's hooks again
}
}  // namespace
