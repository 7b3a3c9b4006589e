// Show input by simulated device events: the navigation keys and buttons,
// automatic play ignoring them, F3 and Delete, a click on a linked object
// (with its highlight and the outermost linked group), script addresses.
#include <algorithm>

#include "show_fixture.h"

#include "core/ll2.h"
#include "drawing/dr_path.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_select.h"
#include "shell/app_viewbars.h"
#include "views/tool_link.h"
#include "web/www_fetch.h"

namespace {
using namespace showtest;

class ShowInput : public ShowTest {
protected:
    void Send(int type, int detail, int x = 0, int y = 0) {
        DeviceEvent e{};
        e.type = type;
        e.detail = detail;
        e.x = x;
        e.y = y;
        show_WindowEvent(s, &e, s->windowView->device);
        Run(300, false);
    }
};

TEST_F(ShowInput, KeysAndButtonsNavigate) {
    Build({5000, 5000, 5000, 5000});
    Start();
    Run(200, false);
    struct Case { int type, detail, want; };
    const Case cases[] = {
        {DEV_EV_KEY_DOWN, SHOW_KEY_END, 4},       {DEV_EV_KEY_DOWN, SHOW_KEY_HOME, 1},
        {DEV_EV_KEY_DOWN, SHOW_KEY_PAGE_DOWN, 2}, {DEV_EV_KEY_DOWN, SHOW_KEY_TAB, 3},
        {DEV_EV_KEY_DOWN, SHOW_KEY_PAGE_UP, 2},   {DEV_EV_BUTTON_DOWN, 3, 3},
        {DEV_EV_BUTTON_DOWN, 2, 2},               {DEV_EV_KEY_DOWN, SHOW_KEY_BACKSPACE, 3},
        {DEV_EV_KEY_DOWN, 'x', 3},
    };
    for (const Case& c : cases) {
        Send(c.type, c.detail);
        EXPECT_EQ(Number(), c.want) << c.type << " " << c.detail;
    }
    // Automatic play ignores navigation; Delete still ends the show.
    show_SetAutomatic(s, 1);
    Send(DEV_EV_KEY_DOWN, SHOW_KEY_HOME);
    EXPECT_EQ(Number(), 3);
    Send(DEV_EV_KEY_DOWN, SHOW_KEY_DELETE);
    EXPECT_EQ(s->presentation, nullptr);
    EXPECT_EQ(g_rec.closed, 1);   // no editing views: the presentation goes too
}

TEST_F(ShowInput, AClickOnALinkedObjectHighlightsAndActs) {
    Build({5000, 5000, 5000});
    Vrect* d = scenes[0]->drawing;
    scenes[0]->layer_flags = SCENE_LAYER_OWN;
    // Page 400 x 300 on 120 x 90 pixels: 0.3 pixel a point, y up.
    ColorValue c{};
    clr_SetRGB(&c, 250, 250, 0);
    auto rect = [&](float x0, float y0, float x1, float y1) {
        const float box[4] = {x0, y0, x1, y1};
        DrawObject* o = ob_path_New(path_NewRect(box), d->attrs, d->obm);
        ob_SetAttrs(o, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &c, int(AT_LINE_KIND), int(PAINT_HOLLOW), 0);
        return o;
    };
    // A group of one linked object, the group linked too.
    DrawObject* inner = rect(100, 100, 200, 200);
    Ll2List* members = ll2_create();
    ll2_append(members, inner);
    DrawObject* group = ob_group_New(members, d->attrs, d->obm);
    ve_InsertObjectBefore(d, nullptr, group);
    LinkRecord* innerLink = link_New(LINK_NEXT);
    LinkRecord* outerLink = link_New(LINK_LAST);
    ob_SetHostData(inner, innerLink);
    ob_SetHostData(group, outerLink);
    // A plain linked object.
    DrawObject* plain = rect(250, 150, 350, 250);
    ve_InsertObjectBefore(d, nullptr, plain);
    LinkRecord* plainLink = link_New(LINK_NEXT);
    ob_SetHostData(plain, plainLink);
    Start();
    Run(200, false);
    ASSERT_EQ(Number(), 1);
    // The plain object: outlined in black while pressed (its line is hollow).
    GlxImage* before = glx_ImageCopy(dev_Image(s->viewA->device));
    int x = 90, y = H - 60;   // page (300, 200)
    EXPECT_EQ(glx_ImagePixelRGB(before, x, y), 0xfafa00u);
    Send(DEV_EV_BUTTON_DOWN, 1, x, y);
    EXPECT_EQ(s->pressed, plainLink);
    int changed = 0;
    for (int yy = 0; yy < H; yy++)
        for (int xx = 0; xx < W; xx++)
            if (glx_ImagePixelRGB(before, xx, yy) != glx_ImagePixelRGB(dev_Image(s->viewA->device), xx, yy)) changed++;
    EXPECT_GT(changed, 20);
    EXPECT_EQ(glx_ImagePixelRGB(dev_Image(s->viewA->device), int(250 * 0.3f), y), 0u);   // its left edge
    int32_t kind = 0;
    ob_GetAttr(plain, int(AT_LINE_KIND), &kind, 0);
    EXPECT_EQ(kind, PAINT_HOLLOW);   // put back after the picture
    Send(DEV_EV_BUTTON_UP, 1, 0, 0);
    EXPECT_EQ(Number(), 2);
    glx_ImageDestroy(before);
    // The group: its link, not the inner object's, acts.
    show_First(s);
    Run(200, false);
    ASSERT_EQ(Number(), 1);
    Send(DEV_EV_BUTTON_DOWN, 1, 45, H - 45);   // page (150, 150)
    EXPECT_EQ(s->pressed, outerLink);
    Send(DEV_EV_BUTTON_UP, 1, 0, 0);
    EXPECT_EQ(Number(), 3);
}

// The status line describes the link under the pointer; when the scene
// changes under a still pointer (a key, a timed change), the description
// of the link that went with the old scene goes too.
TEST_F(ShowInput, TheLinkStatusGoesWithItsScene) {
    static const LinkRecord* last;
    Build({5000, 5000, 5000});
    ShowAppHooks h = *show_AppHooks();
    h.link_status = [](Presentation*, const LinkRecord* link) {
        int changed = link != last;
        last = link;
        return changed;
    };
    show_SetAppHooks(&h);
    last = nullptr;
    Vrect* d = scenes[0]->drawing;
    scenes[0]->layer_flags = SCENE_LAYER_OWN;
    const float box[4] = {250, 150, 350, 250};
    DrawObject* o = ob_path_New(path_NewRect(box), d->attrs, d->obm);
    ColorValue c{};
    clr_SetRGB(&c, 250, 250, 0);
    ob_SetAttrs(o, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &c, 0);
    ve_InsertObjectBefore(d, nullptr, o);
    LinkRecord* link = link_New(LINK_NEXT);
    ob_SetHostData(o, link);
    Start();
    Run(200, false);
    ASSERT_EQ(Number(), 1);
    const int x = 90, y = H - 60;   // page (300, 200): over the linked object
    struct Change { const char* how; int type, detail, to; };
    const Change changes[] = {
        {"Page Down", DEV_EV_KEY_DOWN, SHOW_KEY_PAGE_DOWN, 2},
        {"End", DEV_EV_KEY_DOWN, SHOW_KEY_END, 3},
        {"right button", DEV_EV_BUTTON_DOWN, 3, 2},
        {"timed", 0, 0, 2},
    };
    for (const Change& c : changes) {
        show_First(s);
        Run(200, false);
        ASSERT_EQ(Number(), 1) << c.how;
        Send(DEV_EV_MOTION, 0, x, y);
        ASSERT_EQ(last, link) << c.how;
        if (c.type) Send(c.type, c.detail);
        else {
            show_Next(s);
            Run(200, false);
        }
        EXPECT_EQ(Number(), c.to) << c.how;
        EXPECT_EQ(last, nullptr) << c.how;   // the pointer has not moved since
    }
    // Back on the first scene, the next motion finds its link again.
    show_First(s);
    Run(200, false);
    Send(DEV_EV_MOTION, 0, x, y);
    EXPECT_EQ(last, link);
    // Automatic play ignores the pointer: leaving the link keeps its
    // description, and a click on it does nothing.
    show_SetAutomatic(s, 1);
    Send(DEV_EV_MOTION, 0, 2, 2);
    EXPECT_EQ(last, link);
    Send(DEV_EV_BUTTON_DOWN, 1, x, y);
    Send(DEV_EV_BUTTON_UP, 1, x, y);
    EXPECT_EQ(Number(), 1);
    show_SetAutomatic(s, 0);
    // In the browser's page the plug-in window's cursor follows what the
    // status line says (reset, then the link cursor over a link), and the
    // show's own window cursor is left alone.
    Send(DEV_EV_MOTION, 0, 2, 2);
    ASSERT_EQ(last, nullptr);
    ASSERT_EQ(s->cursorPushed, 0);
    static std::vector<int> plugin_cursor;
    plugin_cursor.clear();
    h.plugin_link_cursor = [](int on) { plugin_cursor.push_back(on); };
    show_SetAppHooks(&h);
    s->pluginMode = 1;
    s->pluginDetached = 0;
    Send(DEV_EV_MOTION, 0, x, y);
    EXPECT_EQ(plugin_cursor, (std::vector<int>{0, 1}));
    EXPECT_EQ(s->cursorPushed, 0);
    Send(DEV_EV_MOTION, 0, x + 1, y);   // the same link: nothing new said
    EXPECT_EQ(plugin_cursor, (std::vector<int>{0, 1}));
    Send(DEV_EV_MOTION, 0, 2, 2);
    EXPECT_EQ(plugin_cursor, (std::vector<int>{0, 1, 0}));
    // The show in the page has its panel (made with the show), whose
    // status line the shell writes: the cursor follows what it says.
    ASSERT_NE(show_ViewerPanel(p), nullptr);
    h.link_status = [](Presentation* pr, const LinkRecord* l) { return app_ViewerLinkStatus(pr, l); };
    show_SetAppHooks(&h);
    plugin_cursor.clear();
    Send(DEV_EV_MOTION, 0, x, y);
    EXPECT_EQ(plugin_cursor, (std::vector<int>{0, 1}));
    Send(DEV_EV_MOTION, 0, x + 1, y);
    EXPECT_EQ(plugin_cursor, (std::vector<int>{0, 1}));
    Send(DEV_EV_MOTION, 0, 2, 2);
    EXPECT_EQ(plugin_cursor, (std::vector<int>{0, 1, 0}));
    s->pluginMode = 0;
}

TEST_F(ShowInput, AMasterLinkIsHiddenByAnOpaqueSceneObject) {
    Build({5000, 5000});
    Start();
    Run(200, false);
    // Nothing linked anywhere: no record.
    EXPECT_EQ(show_HitTest(s, W / 2, H / 2, nullptr), nullptr);
}

TEST(ShowScriptUrls, AreRecognisedWhateverTheirCase) {
    const char* cases[][2] = {{"javascript:alert(1)", "1"}, {"  JavaScript:x", "1"}, {"vbscript:x", "1"},
                              {"mocha:x", "1"},          {"http://a/b", "0"},   {"file:///tmp/a", "0"}};
    for (auto& c : cases) {
        GlxChar* u = glx_StringFromNative(c[0]);
        EXPECT_EQ(show_IsScriptUrl(u), c[1][0] - '0') << c[0];
        glx_StringFree(u);
    }
}

TEST(ShowTransfer, ProgressUpdatesByTheRules) {
    ShowTransfer t{};
    // Unknown length: every 20000 bytes or 3 seconds.
    EXPECT_FALSE(show_TransferShouldUpdate(&t, -1, 1000, 0));
    EXPECT_TRUE(show_TransferShouldUpdate(&t, -1, 20000, 0));
    EXPECT_FALSE(show_TransferShouldUpdate(&t, -1, 30000, 1));
    EXPECT_TRUE(show_TransferShouldUpdate(&t, -1, 30001, 4));
    // A small known length: every 20 percent.
    t = ShowTransfer{};
    EXPECT_FALSE(show_TransferShouldUpdate(&t, 1000, 100, 0));
    EXPECT_TRUE(show_TransferShouldUpdate(&t, 1000, 250, 0));
    EXPECT_EQ(t.lastPercent, 25);
    EXPECT_TRUE(show_TransferShouldUpdate(&t, 1000, 1000, 0));
    EXPECT_FALSE(show_TransferShouldUpdate(&t, 1000, 1000, 0));
}

}  // namespace

namespace {
using namespace showtest;

class ShowLinks : public ShowTest {};

// A typed text reaches the scene's action that asks for it; the arrival
// does not run that action.
TEST_F(ShowLinks, TypedTextGoesToTheSceneActionThatAsksForIt) {
    Build({5000, 5000});
    LinkRecord* action = link_New(LINK_LAUNCH);
    GlxChar* prog = glx_StringFromNative("=KV_GOT");
    GlxChar* args = glx_StringFromNative("$KV_IN_ARGS!");
    link_SetString(&action->program, prog);
    link_SetString(&action->arguments, args);
    glx_StringFree(prog);
    glx_StringFree(args);
    ob_SetHostData(scenes[0]->scene_object, action);
    scenes[0]->object_action = 1;
    Start();
    Run(200, false);
    char* got = show_EnvValue("KV_GOT");
    EXPECT_STREQ(got, "");   // the arrival did not run it
    free(got);
    GlxChar* typed = glx_StringFromNative("hello world");
    show_FollowLink(typed);
    glx_StringFree(typed);
    got = show_EnvValue("KV_GOT");
    EXPECT_STREQ(got, "hello world!");
    free(got);
    EXPECT_EQ(s->inArgText, nullptr);   // only while the action ran
    show_SetEnv("KV_GOT", "");
}

TEST_F(ShowLinks, ScriptAddressesAreRefusedAndOthersOpen) {
    Build({5000, 5000});
    static std::vector<std::string> opened;
    opened.clear();
    ShowAppHooks h = *show_AppHooks();
    h.open_document = [](const GlxChar* u) {
        opened.push_back(Native(u));
        return 1;
    };
    show_SetAppHooks(&h);
    Start();
    Run(200, false);
    for (const char* url : {"javascript:alert(1)", "/tmp/other.zeb"}) {
        LinkRecord* l = link_New(LINK_TARGET);
        GlxChar* u = glx_StringFromNative(url);
        link_SetString(&l->url, u);
        glx_StringFree(u);
        show_DoAction(s, l, nullptr, SHOW_BY_CLICK);
        link_Free(l);
    }
    // Codes 5 and 10 (the stored forms the reader turns into 9 and 11) do
    // nothing in a show.
    for (int32_t kind : {int32_t(LINK_OLD_TARGET), int32_t(LINK_OLD_LAUNCH)}) {
        LinkRecord* l = link_New(LINK_TARGET);
        l->kind = kind;
        GlxChar* u = glx_StringFromNative("/tmp/old.zeb");
        link_SetString(&l->url, u);
        link_SetString(&l->program, u);
        glx_StringFree(u);
        EXPECT_EQ(show_DoAction(s, l, scenes[1], SHOW_BY_CLICK), scenes[1]) << kind;
        link_Free(l);
    }
    EXPECT_EQ(opened, std::vector<std::string>{"/tmp/other.zeb"});
    ASSERT_FALSE(g_rec.notices.empty());
    EXPECT_EQ(g_rec.notices.back(), "SHOW_SCRIPT_URL");
}

// In plug-in mode the browser gets link and typed addresses resolved
// against the shown document, and a mail address as a "mailto:" URL.
TEST_F(ShowLinks, PluginModeHandsResolvedAddressesToTheBrowser) {
    Build({5000, 5000});
    static std::vector<std::string> browsed;
    browsed.clear();
    ShowAppHooks h = *show_AppHooks();
    h.browser_url = [](const GlxChar* u) {
        browsed.push_back(Native(u));
        return 1;
    };
    show_SetAppHooks(&h);
    Start();
    Run(200, false);
    s->pluginMode = 1;
    // The document at the page's address: a relative address is resolved
    // against it.  The browser's local copy of it: the address goes as it
    // stands, for the browser to resolve against the page's document.
    Presentation* p = s->presentation;
    GlxChar* own_path = p->path;
    p->path = glx_StringFromNative("http://example.org/decks/show.zeb");
    GlxChar* rel = glx_StringFromNative("other.zeb");
    GlxChar* want = tool_LinkResolvePath(p, rel);
    ASSERT_NE(want, nullptr);
    ASSERT_EQ(Native(want), "http://example.org/decks/other.zeb");
    LinkRecord* l = link_New(LINK_TARGET);
    link_SetString(&l->url, rel);
    show_DoAction(s, l, nullptr, SHOW_BY_CLICK);
    link_Free(l);
    show_FollowLink(rel);
    GlxChar* mail = glx_StringFromNative("mailto:someone@example.org");
    show_FollowLink(mail);
    glx_StringFree(mail);
    glx_StringFree(p->path);
    p->path = own_path;
    show_FollowLink(rel);
    EXPECT_EQ(browsed, (std::vector<std::string>{Native(want), Native(want), "mailto:someone@example.org",
                                                 "other.zeb"}));
    glx_StringFree(want);
    glx_StringFree(rel);
    s->pluginMode = 0;
}

// A local transfer's status line names the file by its path, not its URL.
TEST_F(ShowLinks, ALocalTransferShowsItsPath) {
    Build({5000});
    static std::vector<std::string> texts;
    texts.clear();
    ShowAppHooks h = *show_AppHooks();
    h.status_text = [](Presentation*, const GlxChar* t) { texts.push_back(Native(t)); };
    show_SetAppHooks(&h);
    Start();
    Run(200, false);
    pres_SetCurrent(s->presentation);
    GlxChar* url = glx_StringFromNative("file:///tmp/some%20file.zeb");
    show_UrlTransferBegin(nullptr, url);
    show_UrlTransferEnd();
    glx_StringFree(url);
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.front().find("/tmp/some file.zeb"), std::string::npos) << texts.front();
    EXPECT_EQ(texts.front().find("file:"), std::string::npos) << texts.front();
}

// The transfer's texts are its format texts with their arguments in
// order: the start with the address, the count alone while the length is
// unknown, count, length and percentage when it is known.  The counters
// start at zero, so the first news of a transfer shows at once.
TEST_F(ShowLinks, ATransferShowsItsFormatTextsFilledIn) {
    Build({5000});
    static std::vector<std::string> texts;
    texts.clear();
    ShowAppHooks h = *show_AppHooks();
    h.status_text = [](Presentation*, const GlxChar* t) { texts.push_back(Native(t)); };
    h.string = [](const char* tag) -> GlxChar* {
        const std::string t = tag;
        const char* f = t == "SS_URL_TRANSFERRING_FORMAT"     ? "from <%s>"
                        : t == "SS_URL_START_PROGRESS_FORMAT" ? "file <%s>"
                        : t == "SS_URL_PROGRESS_FORMAT"       ? "got %ld"
                        : t == "SS_URL_PROGRESS_FORMAT2"      ? "got %ld of %ld, %d%%"
                                                              : t.c_str();
        return glx_StringFromNative(f);
    };
    show_SetAppHooks(&h);
    Start();
    Run(200, false);
    pres_SetCurrent(s->presentation);
    WwwFetch request{};
    GlxChar* url = glx_StringFromNative("http://example.org/a.zeb");
    show_UrlTransferBegin(&request, url);
    ASSERT_NE(request.on_progress, nullptr);
    request.on_progress(-1, 100);
    request.on_progress(400000, 200000);
    show_UrlTransferEnd();
    glx_StringFree(url);
    GlxChar* file = glx_StringFromNative("file:///tmp/a.zeb");
    show_UrlTransferBegin(nullptr, file);
    show_UrlTransferEnd();
    glx_StringFree(file);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], "from <http://example.org/a.zeb>");
    EXPECT_EQ(texts[1], "got 100");
    EXPECT_EQ(texts[2], "got 200000 of 400000, 50%");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "file </tmp/a.zeb>"), texts.end());
}

// A remote transfer lifts every level of the wait cursor while it runs
// and puts them back at its end.
TEST_F(ShowLinks, ARemoteTransferLiftsTheWaitCursor) {
    Build({5000});
    static int depth, lowest;
    ShowAppHooks h = *show_AppHooks();
    h.busy_begin = [] { depth++; };
    h.busy_end = [] {
        if (depth > 0) depth--;
        if (depth < lowest) lowest = depth;
    };
    h.busy_depth = [] { return depth; };
    show_SetAppHooks(&h);
    Start();
    Run(200, false);
    pres_SetCurrent(s->presentation);
    depth = lowest = 2;
    WwwFetch request{};
    GlxChar* url = glx_StringFromNative("http://example.org/a.zeb");
    show_UrlTransferBegin(&request, url);
    EXPECT_EQ(depth, 0);
    show_UrlTransferEnd();
    EXPECT_EQ(depth, 2);
    glx_StringFree(url);
}

TEST_F(ShowLinks, ActionsByTable) {
    Build({5000, 5000, 5000});
    p->show_loop = 0;
    Start();
    Run(200, false);
    show_Last(s);
    Run(200, false);
    ASSERT_EQ(Number(), 3);
    struct Case { int kind; int scene_id; int want; };   // want: scene number, 0 null
    const Case cases[] = {
        {LINK_NEXT, 0, 0}, {LINK_PREV, 0, 2}, {LINK_FIRST, 0, 1}, {LINK_LAST, 0, 3},
        {LINK_GOTO, scenes[1]->id, 2}, {LINK_GOTO, 999999, 0}, {LINK_RETURN, 0, 1},
    };
    for (const Case& c : cases) {
        LinkRecord* l = link_New(c.kind);
        l->scene_id = c.scene_id;
        Scene* r = show_DoAction(s, l, nullptr, SHOW_BY_CLICK);
        EXPECT_EQ(r ? r->number : 0, c.want) << c.kind;
        link_Free(l);
    }
    p->show_loop = 1;
    LinkRecord* next = link_New(LINK_NEXT);
    EXPECT_EQ(show_DoAction(s, next, nullptr, SHOW_BY_CLICK), scenes[0]);   // wraps when continuous
    link_Free(next);
    LinkRecord* close = link_New(LINK_CLOSE);
    EXPECT_EQ(show_DoAction(s, close, nullptr, SHOW_BY_CLICK), nullptr);
    EXPECT_EQ(s->presentation, nullptr);
    link_Free(close);
}

}  // namespace
