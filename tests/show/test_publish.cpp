// Publishing as HTML: the element writer, escaping, scene layout and
// image-map areas by tables of cases, the folder checks, and whole sites
// opened in headless Chromium: every page loads, every link and picture
// resolves, texts show as texts, and the pages look as expected.
#include "print_fixture.h"

#include <dirent.h>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "document/ft_path.h"
#include "kit/glx_dialog.h"
#include "kit/glx_mem.h"
#include "psinterp/psi_import.h"
#include "show/html_element.h"
#include "show/html_publish.h"
#include "show/html_settings.h"

using namespace showtest;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string Written(HtmlElement* e, int ch = '\n', int encoding = HTML_ENC_LATIN1) {
    std::string path = kvt::ScratchPath("tree.html");
    FILE* f = std::fopen(path.c_str(), "w");
    html_Write(html_Node(e), f, ch, encoding);
    std::fclose(f);
    return ReadAll(path);
}

// Notices answered by the test: the tags asked, in order.
std::vector<std::string> g_notices;
int g_answer = 1;
int NoticeHook(const char* tag, const GlxChar*, int) {
    g_notices.push_back(tag);
    return g_answer;
}
PresShellHooks g_hooks{};
const PresShellHooks* g_saved = nullptr;
void CatchNotices() {
    g_saved = pres_ShellHooks();
    g_hooks = g_saved ? *g_saved : PresShellHooks{};
    g_hooks.notice = NoticeHook;
    pres_SetShellHooks(&g_hooks);
    g_notices.clear();
}
void ReleaseNotices() { pres_SetShellHooks(g_saved); }

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t k = text.find(what); k != std::string::npos; k = text.find(what, k + 1)) n++;
    return n;
}

std::string SaveAs(Presentation* p, const std::string& dir, const std::string& name) {
    std::string path = dir + "/" + name;
    GlxChar* k = glx_StringFromNative(path.c_str());
    ft_SetPresentationPath(p, k);
    glx_StringFree(k);
    return path;
}

}  // namespace

// The writer's line feeds by the format word, end tags, bare attributes
// and children written last first.
TEST(HtmlElements, FormatsEndTagsAndReverse) {
    HtmlElement* p = html_NewChild("P", nullptr);
    html_SetFormat(p, 9);
    html_AddNativeText(p, "text");
    EXPECT_EQ(Written(p, '\n'), "<P>text</P>");
    EXPECT_EQ(Written(p, 'x'), "\n<P>text</P>");
    html_Destroy(html_Node(p));

    HtmlElement* img = html_NewChild("IMG", nullptr);
    html_SetEndTag(img, 0);
    html_SetFormat(img, 0);
    html_AddAttrNative(img, "SRC", "a.gif");
    html_AddBareAttr(img, "ISMAP");
    html_AddAttrNative(img, "ALT", nullptr);
    EXPECT_EQ(Written(img), "<IMG SRC=\"a.gif\" ISMAP ALT=\"\">");
    html_Destroy(html_Node(img));

    HtmlElement* e = html_NewChild("BODY", nullptr);
    html_SetFormat(e, 15);
    HtmlElement* b = html_NewChild("B", e);
    html_SetFormat(b, 0);
    html_AddNativeText(b, "x");
    EXPECT_EQ(Written(e), "<BODY>\n<B>x</B>\n</BODY>\n");
    html_AddNativeText(e, "line\n");
    EXPECT_EQ(Written(e), "<BODY>\n<B>x</B>line\n</BODY>\n");
    html_Destroy(html_Node(e));

    HtmlElement* map = html_NewChild("MAP", nullptr);
    html_SetFormat(map, 0);
    html_SetReverse(map, 1);
    for (const char* n : {"1", "2", "3"}) {
        HtmlElement* a = html_NewChild("AREA", map);
        html_SetFormat(a, 0);
        html_SetEndTag(a, 0);
        html_AddAttrNative(a, "HREF", n);
    }
    EXPECT_EQ(Written(map), "<MAP><AREA HREF=\"3\"><AREA HREF=\"2\"><AREA HREF=\"1\"></MAP>");
    html_Destroy(html_Node(map));
    EXPECT_EQ(html_NewChild("SCRIPT", nullptr), nullptr);   // not a tag of the table
}

// Texts, attribute values and links are escaped: no text adds markup.
TEST(HtmlElements, EveryTextIsEscaped) {
    HtmlElement* a = html_NewChild("A", nullptr);
    html_SetFormat(a, 0);
    html_AddAttrNative(a, "HREF", "x\" onclick=\"alert(1)");
    html_AddNativeText(a, "<script>alert('&')</script> caf\xC3\xA9 \xE4\xB8\x80");
    EXPECT_EQ(Written(a), "<A HREF=\"x&quot; onclick=&quot;alert(1)\">&lt;script&gt;alert('&amp;')&lt;/script&gt; caf\xE9 "
                          "&#19968;</A>");
    EXPECT_EQ(Written(a, '\n', HTML_ENC_SJIS).find("\x88\xea"), Written(a, '\n', HTML_ENC_SJIS).size() - 6);
    html_Destroy(html_Node(a));
}

// Layout by a table of scenes: overlapping objects group, groups on one
// line form a row ordered left to right, rows go top to bottom, blank
// texts take no place (with snapshots everything is one group).
TEST(HtmlLayout, GroupsAndRows) {
    Presentation* p = MakePresentation(1, 792, 612, false);
    Scene* s = pres_SceneByNumber(p, 1);
    ClearDrawing(s);
    AddRect(s, 300, 100, 360, 160, Rgb(1, 2, 3));
    AddRect(s, 340, 140, 400, 200, Rgb(1, 2, 3));   // overlaps the first
    AddRect(s, 100, 120, 150, 170, Rgb(1, 2, 3));   // same line, to the left
    AddRect(s, 100, 400, 150, 450, Rgb(1, 2, 3));   // a row below
    AddText(s, 500, 500, 100, 40, "   ");            // blank text
    Ll2List* layout = html_LayoutObjects(s->drawing->objects, 0);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->count, 2);
    auto* row1 = static_cast<Ll2List*>(layout->head->data);
    auto* row2 = static_cast<Ll2List*>(layout->tail->data);
    ASSERT_EQ(row1->count, 2);
    EXPECT_EQ(html_GroupBounds(static_cast<Ll2List*>(row1->head->data)).x, 100);
    EXPECT_EQ(static_cast<Ll2List*>(row1->tail->data)->count, 2);
    EXPECT_EQ(row2->count, 1);
    HtmlRect rb = html_RowBounds(row1);
    EXPECT_EQ(rb.x, 100);
    EXPECT_EQ(rb.w, 300);
    html_LayoutFree(layout);
    layout = html_LayoutObjects(s->drawing->objects, 1);
    ASSERT_EQ(layout->count, 1);
    auto* only = static_cast<Ll2List*>(layout->head->data);
    ASSERT_EQ(only->count, 1);
    EXPECT_EQ(static_cast<Ll2List*>(only->head->data)->count, 5);
    html_LayoutFree(layout);
    Ll2List* none = ll2_create();
    EXPECT_EQ(html_LayoutObjects(none, 0), nullptr);
    ll2_destroy(none, nullptr, nullptr);
    pres_Destroy(p);
}

// Image-map areas by a table of linked objects: rectangles, circles and
// polygons relative to the picture, server lines and client areas (the
// object on top first), a link to nowhere writes nothing, polygons take
// only real points and addresses with blanks are encoded.
TEST(HtmlLayout, AreasOfLinkedObjects) {
    Presentation* p = MakePresentation(3, 792, 612, false);
    PublishSettings* st = html_SettingsFor(p, 1);
    html_SetCurrent(p, st);
    std::string dir = kvt::ScratchDir("areas");
    SaveAs(p, dir, "talk.zeb");
    ASSERT_EQ(html_Prepare(p, u"", st), 0);   // no folder: refused, names computed
    Scene* s = pres_SceneByNumber(p, 3);
    ClearDrawing(s);
    DrawObject* rect = AddRect(s, 110, 60, 150, 90, Rgb(9, 9, 9));
    LinkRecord* first = link_New(LINK_FIRST);
    ob_SetHostData(rect, first);
    DrawObject* circ = ob_circ_New(200, 80, 15, 0, 0, 0, 1, s->drawing->attrs, s->drawing->obm);
    ve_InsertObjectBefore(s->drawing, nullptr, circ);
    LinkRecord* web = link_New(LINK_TARGET);
    GlxChar* url = glx_StringFromNative("http://example.com/a b.html");
    link_SetString(&web->url, url);
    glx_StringFree(url);
    ob_SetHostData(circ, web);
    PathRecord* tri = path_New(4);
    path_AddElement(tri, PATH_MOVETO, 120, 100);
    path_AddElement(tri, PATH_LINETO, 160, 100);
    path_AddElement(tri, PATH_LINETO, 140, 130);
    path_AddElement(tri, PATH_CLOSEPATH);
    DrawObject* poly = ob_path_New(tri, s->drawing->attrs, s->drawing->obm);
    ve_InsertObjectBefore(s->drawing, nullptr, poly);
    LinkRecord* next = link_New(LINK_NEXT);   // scene 3 is the last: no area
    ob_SetHostData(poly, next);
    Ll2List* group = ll2_create();
    for (DrawObject* o : {rect, circ, poly}) ll2_append(group, o);
    EXPECT_EQ(html_GroupHasLinks(group), 1);
    std::string map_path = dir + "/m.map";
    FILE* map = std::fopen(map_path.c_str(), "w");
    HtmlElement* el = html_NewChild("MAP", nullptr);
    html_SetFormat(el, 0);
    html_SetReverse(el, 1);
    html_WriteAreas(p, map, el, group, HtmlRect{100, 50, 200, 100}, 3);
    std::fclose(map);
    std::string prefix = "http://localhost";
    EXPECT_EQ(ReadAll(map_path), "rect " + prefix + "/talk-1.html 10,10 50,40\n"
                                 "circle http://example.com/a%20b.html 100,30 115,30\n");
    EXPECT_EQ(Written(el), "<MAP><AREA SHAPE=\"CIRCLE\" COORDS=\"100,30,15\" HREF=\"http://example.com/a%20b.html\">\n"
                           "<AREA SHAPE=\"RECT\" COORDS=\"10,10,50,40\" HREF=\"talk-1.html\">\n</MAP>");
    html_Destroy(html_Node(el));
    // From scene 2 the triangle goes to scene 3: its polygon has the three
    // corners, never a point for its closing element.
    FILE* map2 = std::fopen(map_path.c_str(), "w");
    Ll2List* just = ll2_create();
    ll2_append(just, poly);
    html_WriteAreas(p, map2, nullptr, just, HtmlRect{100, 50, 200, 100}, 2);
    std::fclose(map2);
    EXPECT_EQ(ReadAll(map_path), "poly " + prefix + "/talk-3.html 20,50 60,50 40,80\n");
    ll2_destroy(just, nullptr, nullptr);
    ll2_destroy(group, nullptr, nullptr);
    html_SettingsDrop(p);
    pres_Destroy(p);
}

// Link targets a page uses, by a table.
TEST(HtmlPublish, LinkTargets) {
    Presentation* p = MakePresentation(1, 792, 612, false);
    PublishSettings* st = html_SettingsFor(p, 1);
    html_SetCurrent(p, st);
    std::string dir = kvt::ScratchDir("targets");
    SaveAs(p, dir, "talk.zeb");
    mkdir((dir + "/html").c_str(), 0755);
    CatchNotices();
    GlxChar* out = glx_StringFromNative((dir + "/html").c_str());
    ASSERT_EQ(html_Prepare(p, out, st), 1);
    glx_StringFree(out);
    ReleaseNotices();
    struct {
        const char* target;
        const char* page;
    } cases[] = {
        {"", ""},
        {"/abs/file.txt", "/abs/file.txt"},
        {"http://x.org/y", "http://x.org/y"},
        {"C:\\x", "C:\\x"},
        {"other.zeb#2", "other-2.html"},
        {"other.zeb", "other-1.html"},
        {"other.zeb#abcdef", "other-1.html"},
        {"notes/readme.txt", "../notes/readme.txt"},
        {"mailto:a@b.org", "mailto:a@b.org"},
        // Script and data addresses, however a browser would still read
        // them, never reach a page.
        {"javascript:alert(1)", ""},
        {"JavaScript:alert(1)", ""},
        {" \x01javascript:alert(1)", ""},
        {"java\tscr\nipt:alert(1)", ""},
        {"javascript:alert(1);a.zeb", ""},
        {"vbscript:msgbox(1)", ""},
        {"livescript:x", ""},
        {"mocha:x", ""},
        {"script:x", ""},
        {"data:text/html,<script>alert(1)</script>", ""},
        {"DATA:text/html;base64,PHNjcmlwdD4=", ""},
        // A relative name with control characters is no plain name.
        {"notes\x01.txt", ""},
    };
    for (auto& c : cases) EXPECT_EQ(html_LinkTarget(p, c.target), c.page) << c.target;
    EXPECT_EQ(html_EncodeUrl("a b\"<c>"), "a%20b%22%3Cc%3E");
    html_SettingsDrop(p);
    pres_Destroy(p);
}

// The settings: defaults, the folder beside the document, the locale's
// encoding, the user's prefix, the checked thumbnail scale and the range
// buttons.
TEST(HtmlSettings, DefaultsAndDialogEntries) {
    Presentation* p = MakePresentation(5, 792, 612, false);
    std::string dir = kvt::ScratchDir("settings");
    SaveAs(p, dir, "deck.zeb");
    PublishSettings* s = html_SettingsFor(p, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->range_to, 5);
    EXPECT_EQ(std::u16string(s->output_dir), U(dir + "/html"));
    EXPECT_EQ(s->text_encoding, 0);
    EXPECT_FLOAT_EQ(s->thumb_scale, 0.15f);
    // The thumbnail scale: above 0, at most 1.
    for (double bad : {0.0, -0.5, 1.5, 1e9}) EXPECT_EQ(html_SetThumbScale(s, bad), -1) << bad;
    EXPECT_EQ(html_SetThumbScale(s, 1.0), 0);
    HtmlOptionsForm o;
    html_OptionsFillForm(p, s, &o);
    EXPECT_EQ(o.thumb_scale, "1.00");
    o.thumb_scale = "0";
    html_OptionsReadForm(s, &o);
    EXPECT_FLOAT_EQ(s->thumb_scale, 1.0f);
    o.thumb_scale = "0.3";
    o.html_prefix = "http://mine/";
    html_OptionsReadForm(s, &o);
    EXPECT_FLOAT_EQ(s->thumb_scale, 0.3f);
    EXPECT_EQ(s->prefix_by_user, 1);
    html_SetHtmlPrefix(s, u"http://base/", 0);
    EXPECT_EQ(std::u16string(s->html_file_prefix), u"http://mine/");
    // Range buttons.
    p->current_scene = pres_SceneByNumber(p, 4);
    HtmlPublishForm f;
    html_RangeCommandForm(p, "EXP_HTML_R_CURRENT", &f);
    EXPECT_EQ(f.from, "4");
    EXPECT_EQ(f.to, "4");
    html_RangeCommandForm(p, "EXP_HTML_R_RANGE", &f);
    EXPECT_EQ(f.from, "1");
    EXPECT_EQ(f.to, "5");
    f.from = "x";
    f.to = "3";
    html_PublishReadForm(s, &f);
    EXPECT_EQ(s->range_from, 1);
    EXPECT_EQ(s->range_to, 3);
    html_SettingsDrop(p);
    // The Japanese locale writes Shift-JIS.
    html_SetLocaleSource([](char* b, size_t n) {
        std::snprintf(b, n, "ja");
        return 0;
    });
    PublishSettings* j = html_SettingsFor(p, 1);
    EXPECT_EQ(j->text_encoding, 2);
    html_SetLocaleSource(nullptr);
    html_SettingsDrop(p);
    pres_Destroy(p);
}

// The folder checks: no name, a folder published into before (asked; no
// writes nothing).  The pages are the mark of a publication: no empty file
// named after the presentation is left in the folder, and the one older
// versions left is taken away.
TEST(HtmlPublish, FolderChecks) {
    Presentation* p = MakePresentation(2, 792, 612, false);
    std::string dir = kvt::ScratchDir("checks");
    SaveAs(p, dir, "talk.zeb");
    PublishSettings* s = html_SettingsFor(p, 1);
    CatchNotices();
    EXPECT_EQ(html_Publish(p, u"", s), 0);
    EXPECT_EQ(g_notices, std::vector<std::string>{"HTML1000"});
    g_notices.clear();
    std::string out = dir + "/site";
    GlxChar* k = glx_StringFromNative(out.c_str());
    EXPECT_EQ(html_Publish(p, k, s), 1);
    EXPECT_NE(access((out + "/talk").c_str(), F_OK), 0) << "no stray marker file";
    EXPECT_TRUE(g_notices.empty());
    unlink((out + "/talk-1.html").c_str());
    g_answer = 2;
    EXPECT_EQ(html_Publish(p, k, s), 0);
    g_answer = 1;
    EXPECT_EQ(g_notices, std::vector<std::string>{"HTML1002"});
    EXPECT_NE(access((out + "/talk-1.html").c_str(), F_OK), 0);
    // Only scene pages of another number: still a publication.
    std::string other = dir + "/other";
    mkdir(other.c_str(), 0755);
    std::ofstream(other + "/talk-7.html") << "x";
    g_notices.clear();
    g_answer = 2;
    GlxChar* ko = glx_StringFromNative(other.c_str());
    EXPECT_EQ(html_Publish(p, ko, s), 0);
    g_answer = 1;
    EXPECT_EQ(g_notices, std::vector<std::string>{"HTML1002"});
    // An older version's empty marker asks too, and goes when the user
    // publishes over it.
    std::string old_site = dir + "/old";
    mkdir(old_site.c_str(), 0755);
    std::ofstream(old_site + "/talk");
    GlxChar* kk = glx_StringFromNative(old_site.c_str());
    g_notices.clear();
    EXPECT_EQ(html_Publish(p, kk, s), 1);
    EXPECT_EQ(g_notices, std::vector<std::string>{"HTML1002"});
    EXPECT_NE(access((old_site + "/talk").c_str(), F_OK), 0);
    EXPECT_EQ(access((old_site + "/talk-1.html").c_str(), F_OK), 0);
    glx_StringFree(kk);
    glx_StringFree(ko);
    // A file where the folder should be.
    std::ofstream(dir + "/plain") << "x";
    GlxChar* f = glx_StringFromNative((dir + "/plain").c_str());
    g_notices.clear();
    EXPECT_EQ(html_Publish(p, f, s), 0);
    EXPECT_EQ(g_notices, std::vector<std::string>{"HTML1001"});
    glx_StringFree(f);
    glx_StringFree(k);
    ReleaseNotices();
    html_SettingsDrop(p);
    pres_Destroy(p);
}

// Publishing into a shared folder where another user was first: a
// "thumb" or "nav" that is a link (to the attacker's folder, or to one of
// the user's own folders) or a folder of another user's is refused with
// its notice, and nothing is written through it or into it.  A "nav" of
// the user's own is used.  Another user's folder is given to the user
// nobody when the test runs as root.
TEST(HtmlPublish, SubfoldersPlantedByAnotherUserAreRefused) {
    Presentation* p = MakePresentation(2, 792, 612, false);
    std::string dir = kvt::ScratchDir("planted");
    SaveAs(p, dir, "talk.zeb");
    PublishSettings* s = html_SettingsFor(p, 1);
    s->toc_enable = 1;
    s->navigation_enable = 1;
    struct Case {
        const char* sub;       // the name planted
        int kind;              // 0 a link to the attacker's folder, 1 another user's folder
        const char* notice;
    } cases[] = {
        {"thumb", 0, "HTML1005"},
        {"nav", 0, "HTML1008"},
        {"thumb", 1, "HTML1005"},
        {"nav", 1, "HTML1008"},
    };
    CatchNotices();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sub) + " " + std::to_string(c.kind));
        if (c.kind == 1 && geteuid() != 0) continue;   // no other user to give a folder to
        std::string shared = dir + "/shared" + std::to_string(n);
        std::string theirs = dir + "/theirs" + std::to_string(n++);
        ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        ASSERT_EQ(mkdir(theirs.c_str(), 0777), 0);
        std::string planted = shared + "/" + c.sub;
        if (c.kind == 0) {
            ASSERT_EQ(symlink(theirs.c_str(), planted.c_str()), 0);
        } else {
            ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
            ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
        }
        GlxChar* k = glx_StringFromNative(shared.c_str());
        g_notices.clear();
        EXPECT_EQ(html_Publish(p, k, s), 0);
        EXPECT_EQ(g_notices, std::vector<std::string>{c.notice});
        EXPECT_TRUE(std::filesystem::is_empty(theirs));
        EXPECT_TRUE(std::filesystem::is_empty(c.kind == 0 ? theirs : planted));
        glx_StringFree(k);
    }
    // The user's own folders there are used.
    std::string shared = dir + "/shared-own";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(mkdir((shared + "/nav").c_str(), 0755), 0);
    GlxChar* k = glx_StringFromNative(shared.c_str());
    g_notices.clear();
    EXPECT_EQ(html_Publish(p, k, s), 1);
    EXPECT_TRUE(g_notices.empty());
    EXPECT_FALSE(std::filesystem::is_empty(shared + "/nav"));
    EXPECT_FALSE(std::filesystem::is_empty(shared + "/thumb"));
    glx_StringFree(k);
    ReleaseNotices();
    html_SettingsDrop(p);
    pres_Destroy(p);
}

// Publishing scenes 3 to 5 shows 33, 66 and 100 percent; a range that ends
// before it starts writes no page and never divides by zero.
TEST(HtmlPublish, ProgressOfARange) {
    Presentation* p = MakePresentation(6, 792, 612, false);
    std::string dir = kvt::ScratchDir("range");
    SaveAs(p, dir, "talk.zeb");
    PublishSettings* s = html_SettingsFor(p, 1);
    s->range_kind = 2;
    s->range_from = 3;
    s->range_to = 5;
    s->toc_enable = 0;
    s->navigation_enable = 0;
    GlxChar* k = glx_StringFromNative((dir + "/out").c_str());
    ASSERT_EQ(html_Publish(p, k, s), 1);
    EXPECT_EQ(html_ProgressTrace(), "33 66 100");
    EXPECT_EQ(access((dir + "/out/talk-2.html").c_str(), F_OK), -1);
    EXPECT_EQ(access((dir + "/out/talk-4.html").c_str(), F_OK), 0);
    s->range_from = 5;
    s->range_to = 2;
    CatchNotices();
    g_answer = 1;
    ASSERT_EQ(html_Publish(p, k, s), 1);
    ReleaseNotices();
    EXPECT_EQ(html_ProgressTrace(), "");
    glx_StringFree(k);
    html_SettingsDrop(p);
    pres_Destroy(p);
}

namespace {

bool HaveChromium() { return access("/usr/bin/chromium", X_OK) == 0; }

// One run of headless Chromium over the site: a harness page loads every
// page in a frame (the first one large, for the screenshot) and writes,
// for each, its title, its script elements, each picture's state once
// loaded and its text; the harness's tree comes back with the screenshot.
std::string BrowseSite(const std::string& web, const std::vector<std::string>& pages, const std::string& shot) {
    std::string harness = web + "/harness.html";
    std::ofstream h(harness);
    h << "<html><body style='margin:0'><pre id='out'>waiting</pre><script>\n"
         "const pages = [";
    for (size_t i = 0; i < pages.size(); i++) h << (i ? "," : "") << "'" << pages[i] << "'";
    h << "];\nlet out = [], pending = pages.length;\n"
         "pages.forEach((p, i) => { const f = document.createElement('iframe'); f.src = p;\n"
         "  f.style = i == 0 ? 'width:1000px;height:900px;border:0;position:absolute;left:0;top:0;background:white' : 'width:200px;height:100px';\n"
         "  f.onload = () => { setTimeout(() => { check(f, p); if (--pending == 0) finish(); }, 300); };\n"
         "  document.body.appendChild(f); });\n"
         "function check(f, p) {\n"
         "  const d = f.contentDocument;\n"
         "  if (!d || !d.body) { out.push('NODOC ' + p); return; }\n"
         "  out.push('PAGE ' + p + ' TITLE ' + JSON.stringify(d.title));\n"
         "  out.push('SCRIPTS ' + d.getElementsByTagName('script').length);\n"
         "  for (const img of d.images) out.push((img.complete && img.naturalWidth > 0 ? 'IMGOK ' : 'IMGBAD ') + "
         "img.getAttribute('src'));\n"
         "  out.push('TEXT ' + JSON.stringify(d.body.innerText));\n"
         "}\n"
         "function finish() { document.getElementById('out').textContent = out.join('\\n') + '\\nDONE'; }\n"
         "</script></body></html>\n";
    h.close();
    std::string cmd = "DBUS_SESSION_BUS_ADDRESS=disabled: timeout 90 chromium --headless --no-sandbox --disable-gpu "
                      "--no-first-run --allow-file-access-from-files --hide-scrollbars --window-size=1000,900 "
                      "--virtual-time-budget=5000 --screenshot='" + shot + "' --dump-dom 'file://" + harness +
                      "' 2>/dev/null";
    std::string out;
    kvt::RunCommand(cmd, &out);
    return out;
}

std::string Decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Every SRC and HREF of a page that names a file of the site.
std::vector<std::string> LocalRefs(const std::string& html) {
    std::vector<std::string> refs;
    std::regex attr("(SRC|HREF)=\"([^\"]*)\"", std::regex::icase);
    for (auto it = std::sregex_iterator(html.begin(), html.end(), attr); it != std::sregex_iterator(); ++it) {
        std::string v = (*it)[2];
        if (v.empty() || v.find("://") != std::string::npos || v[0] == '/' || v[0] == '#') continue;
        refs.push_back(v);
    }
    return refs;
}

}  // namespace

// A whole site in a real browser: pages of text, lists and pictures with
// links and maps, icon navigation and a table of contents; a scene text
// and title holding markup show as text.
TEST(HtmlSite, OpensInChromium) {
    Presentation* p = MakePresentation(3, 792, 612, false);
    std::string dir = kvt::ScratchDir("site");
    SaveAs(p, dir, "talk.zeb");
    Scene* s1 = pres_SceneByNumber(p, 1);
    GlxChar* title = glx_StringFromNative("Intro <b>&</b> \"more\"");
    txt_InsertString(s1->title, 0, title, 0, 2);
    glx_StringFree(title);
    AddText(s1, 400, 480, 300, 60, "<script>document.title='owned'</script> & more", 24, 1);
    // A linked picture group: two overlapping rectangles, one to scene 2.
    DrawObject* a = AddRect(s1, 500, 300, 560, 360, Rgb(200, 0, 0));
    AddRect(s1, 540, 340, 600, 400, Rgb(0, 0, 200));
    ob_SetHostData(a, link_New(LINK_NEXT));
    PublishSettings* st = html_SettingsFor(p, 1);
    st->scene_snapshots = 0;
    GlxChar* k = glx_StringFromNative((dir + "/web").c_str());
    CatchNotices();
    ASSERT_EQ(html_Publish(p, k, st), 1);
    ReleaseNotices();
    glx_StringFree(k);
    std::string web = dir + "/web";
    std::vector<std::string> names{"talk-1.html", "talk.html", "talk-2.html", "talk-3.html"};
    // Every page, picture and link target of the site exists.
    for (const std::string& name : names) {
        std::string html = ReadAll(web + "/" + name);
        ASSERT_FALSE(html.empty()) << name;
        for (const std::string& ref : LocalRefs(html)) {
            std::string file = web + "/" + Decode(ref.substr(0, ref.find('#')));
            EXPECT_EQ(access(file.c_str(), R_OK), 0) << name << " refers to " << ref;
        }
    }
    std::string p1 = ReadAll(web + "/talk-1.html");
    EXPECT_NE(p1.find("&lt;script&gt;"), std::string::npos);
    EXPECT_EQ(p1.find("<script"), std::string::npos);
    EXPECT_NE(p1.find("<TITLE>Intro &lt;b&gt;&amp;&lt;/b&gt; &quot;more&quot;</TITLE>"), std::string::npos) << p1;
    EXPECT_NE(p1.find("USEMAP=\"#map1-"), std::string::npos);
    EXPECT_NE(p1.find(" ISMAP>"), std::string::npos);
    EXPECT_NE(p1.find("SHAPE=\"RECT\""), std::string::npos);
    if (!HaveChromium())
        GTEST_SKIP() << "chromium is not installed here (Debian package chromium): the site's files were checked, "
                        "the browser's view was not";
    std::string shot = web + "/shot.png";
    std::string tree = BrowseSite(web, names, shot);
    // The harness's report: the text of its first element.
    size_t from = tree.find("<pre id=\"out\">"), to = tree.find("</pre>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << tree;
    std::string dom = tree.substr(from, to - from);
    ASSERT_NE(dom.find("DONE"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("NODOC"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("IMGBAD"), std::string::npos) << dom;
    EXPECT_EQ(Count(dom, "SCRIPTS 0"), int(names.size())) << dom;
    EXPECT_GE(Count(dom, "IMGOK "), 10) << dom;
    // The title and the text are the scene's own characters.
    EXPECT_NE(dom.find("TITLE \"Intro &lt;b&gt;&amp;&lt;/b&gt; \\\"more\\\"\""), std::string::npos) << dom;
    EXPECT_NE(dom.find("&lt;script&gt;document.title='owned'&lt;/script&gt; &amp; more"), std::string::npos) << dom;
    EXPECT_NE(dom.find("Table of Contents"), std::string::npos) << dom;
    // The screenshot shows the first page: the scene's rectangle and the
    // linked group's two colours.
    std::string ppm = web + "/shot.ppm", out;
    ASSERT_EQ(kvt::RunCommand("convert '" + shot + "' '" + ppm + "' 2>&1", &out), 0) << out;
    Picture pic;
    ASSERT_TRUE(ReadPpm(ppm, &pic));
    ColorValue sc = SceneColour(1);
    uint8_t r, g, b;
    clr_ToRGB(&sc, &r, &g, &b);
    unsigned want = unsigned(r) << 16 | unsigned(g) << 8 | b;
    int own = 0, red = 0, blue = 0;
    for (int y = 0; y < pic.h; y++)
        for (int x = 0; x < pic.w; x++) {
            unsigned v = pic.at(x, y);
            own += ChannelDiff(v, want) < 12;
            red += ChannelDiff(v, 0xC80000) < 12;
            blue += ChannelDiff(v, 0x0000C8) < 12;
        }
    EXPECT_GT(own, 2000) << "the scene's rectangle";
    EXPECT_GT(red, 1000) << "the linked group";
    EXPECT_GT(blue, 1000) << "the linked group";
    html_SettingsDrop(p);
    pres_Destroy(p);
}

// With snapshots each scene is one picture clipped to the margins, without
// a background colour; text navigation links the words.
TEST(HtmlSite, SnapshotsAndTextNavigation) {
    Presentation* p = MakePresentation(3, 792, 612);
    std::string dir = kvt::ScratchDir("snap");
    SaveAs(p, dir, "talk.zeb");
    ClearDrawing(pres_SceneByNumber(p, 3));   // a scene with nothing to show
    // Nor its own (hollow) background rectangle, taken from the title
    // master, nor its master's: they go; the master's placeholders are
    // hidden.
    for (Scene* m : {pres_SceneByNumber(p, 3), p->style->sheet->scene_master})
        if (m->scene_object) {
            ob_Destroy(m->scene_object);
            m->scene_object = nullptr;
        }
    PublishSettings* st = html_SettingsFor(p, 1);
    st->navigation_type = 0;
    st->image_format = 1;
    GlxChar* k = glx_StringFromNative((dir + "/web").c_str());
    CatchNotices();
    ASSERT_EQ(html_Publish(p, k, st), 1);
    ReleaseNotices();
    glx_StringFree(k);
    std::string web = dir + "/web";
    std::string p1 = ReadAll(web + "/talk-1.html"), p3 = ReadAll(web + "/talk-3.html");
    EXPECT_EQ(p1.find("BGCOLOR"), std::string::npos);
    EXPECT_NE(p1.find("<IMG SRC=\"talk-1-1.jpeg\">"), std::string::npos) << p1;
    EXPECT_EQ(p1.find("talk-1-2.jpeg"), std::string::npos);
    // The first page: first and previous unlinked; the last: next and last.
    EXPECT_EQ(p1.find(">first</A>"), std::string::npos);
    EXPECT_NE(p1.find("<A HREF=\"talk-2.html\">next</A>"), std::string::npos) << p1;
    EXPECT_NE(p1.find("<A HREF=\"talk.html\">table of contents</A>"), std::string::npos);
    EXPECT_EQ(p3.find(">next</A>"), std::string::npos);
    EXPECT_EQ(p3.find(">last</A>"), std::string::npos);
    EXPECT_NE(p3.find("<A HREF=\"talk-1.html\">first</A>"), std::string::npos);
    // The empty scene: a page without pictures, and its thumbnail (which
    // the contents show) is the empty page.
    EXPECT_EQ(p3.find("talk-3-1"), std::string::npos) << p3;
    // Thumbnails and icons are named with the pictures' extension, as the
    // pages refer to them.
    EXPECT_NE(ReadAll(web + "/talk.html").find("SRC=\"thumb/talk-3.jpeg\""), std::string::npos);
    EXPECT_EQ(access((web + "/thumb/talk-3.jpeg").c_str(), R_OK), 0);
    EXPECT_EQ(access((web + "/thumb/talk-3").c_str(), F_OK), -1);
    // The pictures are real JPEG and GIF files.
    std::string out;
    kvt::RunCommand("identify -format '%m %w %h\\n' '" + web + "/talk-1-1.jpeg' '" + web + "/thumb/talk-2.jpeg' '" + web +
                        "/nav/next.jpeg' 2>&1",
                    &out);
    EXPECT_NE(out.find("JPEG"), std::string::npos) << out;
    EXPECT_EQ(out.find("rror"), std::string::npos) << out;
    html_SettingsDrop(p);
    pres_Destroy(p);
}

// Bullets at levels 0, 1, 1, 0 give a list with a nested list holding the
// two middle items; a 24-point bold text becomes FONT SIZE 5 holding B.
TEST(HtmlPage, BulletsAndTextStyles) {
    StartOnce();
    EXPECT_EQ(html_FontSize(10), 1);
    EXPECT_EQ(html_FontSize(11), 2);
    EXPECT_EQ(html_FontSize(24), 5);
    EXPECT_EQ(html_FontSize(72), 7);
    SceneChart* chart = pres_ChartNew(CHART_BULLETS, 1);
    auto* bullets = static_cast<Ll2List*>(chart->content);
    ll2_clear(bullets, [](void* d, void*) {
        pres_BulletDestroy(static_cast<Bullet*>(d));
        return 0;
    }, nullptr);
    int levels[4] = {0, 1, 1, 0};
    const char* words[4] = {"one", "two", "three", "four"};
    for (int i = 0; i < 4; i++) {
        Bullet* b = pres_BulletNew(levels[i]);
        std::u16string u = U(words[i]);
        txt_InsertString(b->text, 0, u.c_str(), 0, 2);
        ll2_append(bullets, b);
    }
    float origin[2] = {0, 0};
    DrawObject* bch = ob_bch_New(chart, origin, Box(0, 0, 200, 200), nullptr, nullptr);
    HtmlElement* root = html_NewChild("P", nullptr);
    html_SetFormat(root, 0);
    html_BulletsToHtml(bch, root);
    std::string got = Written(root);
    std::regex tags("<UL>|</UL>|<LI>|one|two|three|four");
    std::string seq;
    for (auto it = std::sregex_iterator(got.begin(), got.end(), tags); it != std::sregex_iterator(); ++it)
        seq += it->str() + " ";
    EXPECT_EQ(seq, "<UL> <LI> one <UL> <LI> two <LI> three </UL> <LI> four </UL> ") << got;
    html_Destroy(html_Node(root));
    ob_Destroy(bch);

    TextRecord* t = txt_New();
    std::u16string u = U("Bold");
    txt_InsertString(t, 0, u.c_str(), 0, 2);
    txt_SetSize(t, 24, 0, t->length, 0);
    txt_SetStyle(t, 1, 0, t->length, 0);
    HtmlElement* e = html_NewChild("P", nullptr);
    html_SetFormat(e, 0);
    html_TextToHtml(t, e);
    EXPECT_EQ(Written(e).rfind("<P><FONT SIZE=\"5\"><B>Bold", 0), 0u) << Written(e);
    html_Destroy(html_Node(e));
    txt_Free(t);
}

// The publish dialog from "html.vr": it shows the folder beside the
// document and the range, which follows the presentation's scenes; its
// apply publishes into the typed folder.
TEST(HtmlSettings, PublishDialogFollowsAndPublishes) {
    Presentation* p = MakePresentation(2, 792, 612, false);
    std::string dir = kvt::ScratchDir("dialog");
    SaveAs(p, dir, "deck.zeb");
    pres_SetCurrent(p);
    ASSERT_EQ(html_DialogCommand("C_MB_FIL_EXPT_HTML"), 1);
    GlxConfirm* c = html_PublishDialog();
    ASSERT_NE(c, nullptr);
    auto text = [&](const char* tag) {
        GlxChar* t = glx_TextItemGetText(glx_DialogFindItemNamed(&c->dialog, tag));
        char* n = glx_StringToNative(t);
        std::string s = n;
        glx_MemFree(n);
        glx_StringFree(t);
        return s;
    };
    EXPECT_EQ(text("EXP_HTML_FILENAME"), dir + "/html");
    EXPECT_EQ(text("EXP_HTML_TO"), "2");
    Scene* s = pres_SceneNew(p, 0);
    pres_InsertScene(s, p, 3, 0);
    html_RangeFollow(p);
    EXPECT_EQ(text("EXP_HTML_TO"), "3");
    ASSERT_EQ(html_DialogCommand("EXP_HTML_R_CURRENT"), 1);
    p->current_scene = pres_SceneByNumber(p, 2);
    html_RangeFollow(p);
    EXPECT_EQ(text("EXP_HTML_FROM"), "2");
    EXPECT_EQ(text("EXP_HTML_TO"), "2");
    glx_TextItemSetTextNative(glx_DialogFindItemNamed(&c->dialog, "EXP_HTML_FILENAME"), (dir + "/out").c_str());
    CatchNotices();
    ASSERT_EQ(html_DialogCommand("EXP_HTML_CONFIRM_APPLY"), 1);
    ReleaseNotices();
    EXPECT_EQ(access((dir + "/out/deck-2.html").c_str(), R_OK), 0);
    EXPECT_NE(access((dir + "/out/deck-1.html").c_str(), R_OK), 0);
    html_DialogsDestroy();
    pres_SetCurrent(nullptr);
    pres_Destroy(p);
}

// The publish dialog and its options open for a saved presentation A,
// then another presentation becomes current (File > New makes the new one
// current): both dialogs show the new one's own record, and OK publishes
// nothing into A's folder with A's range (the new one, never saved, has
// no folder of its own: HTML1000).
TEST(HtmlSettings, AnotherPresentationMadeCurrentIsShownAndPublishedAsItself) {
    Presentation* a = MakePresentation(3, 792, 612, false);
    std::string dir = kvt::ScratchDir("followcurrent");
    SaveAs(a, dir, "alpha.zeb");
    pres_SetCurrent(a);
    ASSERT_EQ(html_DialogCommand("C_MB_FIL_EXPT_HTML"), 1);
    GlxConfirm* c = html_PublishDialog();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(html_DialogCommand("EXP_HTML_CONFIRM_DEFAULTS"), 1);
    GlxConfirm* o = html_OptionsDialog();
    ASSERT_NE(o, nullptr);
    auto text = [](GlxConfirm* d, const char* tag) {
        GlxChar* t = glx_TextItemGetText(glx_DialogFindItemNamed(&d->dialog, tag));
        char* n = glx_StringToNative(t);
        std::string s = n;
        glx_MemFree(n);
        glx_StringFree(t);
        return s;
    };
    ASSERT_EQ(text(c, "EXP_HTML_FILENAME"), dir + "/html");
    ASSERT_EQ(text(c, "EXP_HTML_TO"), "3");
    // A's depth typed in the options and stored by their OK.
    glx_TextItemSetTextNative(glx_DialogFindItemNamed(&o->dialog, "IMAGE_DEPTH"), "8");
    ASSERT_EQ(html_DialogCommand("EXP_HTML_OPTIONS_CONFIRM_APPLY"), 1);
    ASSERT_EQ(html_SettingsFor(a, 0)->image_depth, 8);
    ASSERT_EQ(html_DialogCommand("EXP_HTML_CONFIRM_DEFAULTS"), 1);
    ASSERT_EQ(text(o, "IMAGE_DEPTH"), "8");

    Presentation* b = MakePresentation(1, 792, 612, false);
    pres_SetCurrent(b);
    EXPECT_NE(text(c, "EXP_HTML_FILENAME"), dir + "/html");
    EXPECT_EQ(text(c, "EXP_HTML_TO"), "1");
    EXPECT_NE(text(o, "IMAGE_DEPTH"), "8") << "the options show the new presentation's record";
    CatchNotices();
    ASSERT_EQ(html_DialogCommand("EXP_HTML_CONFIRM_APPLY"), 1);
    ReleaseNotices();
    EXPECT_NE(access((dir + "/html").c_str(), F_OK), 0) << "nothing was published into A's folder";
    EXPECT_EQ(html_SettingsFor(a, 0)->image_depth, 8) << "A's record keeps its options";
    html_DialogsDestroy();
    pres_SetCurrent(nullptr);
    pres_Destroy(b);
    pres_Destroy(a);
}

// Short names: the document "talk" publishes as "tal" with the short
// extensions; long names keep the whole base.
TEST(HtmlPublish, ShortAndLongNames) {
    Presentation* p = MakePresentation(1, 792, 612, false);
    std::string dir = kvt::ScratchDir("names");
    SaveAs(p, dir, "talk.zeb");
    PublishSettings* s = html_SettingsFor(p, 1);
    s->dos_filenames = 1;
    s->image_format = 1;
    s->toc_enable = 0;
    GlxChar* k = glx_StringFromNative((dir + "/short").c_str());
    CatchNotices();
    ASSERT_EQ(html_Publish(p, k, s), 1);
    glx_StringFree(k);
    EXPECT_EQ(html_PageName(1), "tal-1.htm");
    EXPECT_EQ(std::u16string(s->image_ext), u".jpg");
    EXPECT_EQ(access((dir + "/short/tal-1.htm").c_str(), R_OK), 0);
    s->dos_filenames = 0;
    k = glx_StringFromNative((dir + "/long").c_str());
    ASSERT_EQ(html_Publish(p, k, s), 1);
    ReleaseNotices();
    glx_StringFree(k);
    EXPECT_EQ(html_PageName(1), "talk-1.html");
    EXPECT_EQ(html_TocName(0), "talk.html");
    EXPECT_EQ(std::u16string(s->image_ext), u".jpeg");
    html_SettingsDrop(p);
    pres_Destroy(p);
}

// A published site whose links name script and data addresses, into the
// document's own folder and for a document without a path (the two ways
// the addresses once passed unchanged): no HREF of a link or an image-map
// area keeps them, and clicking every link and area in Chromium runs no
// script.
TEST(HtmlSite, ScriptAndDataLinksNeverReachAPage) {
    const char* kTargets[] = {
        "javascript:parent.owned=(parent.owned||0)+1",
        "javascript:parent.owned=(parent.owned||0)+1;a.zeb",
        " JavaScript:parent.owned=(parent.owned||0)+1",
        "java\tscript:parent.owned=(parent.owned||0)+1",
        "vbscript:x",
        "data:text/html,<script>parent.owned=1</script>",
        "second.zeb#1",
    };
    for (int way = 0; way < 2; way++) {
        SCOPED_TRACE(way ? "a document without a path" : "the document's own folder");
        Presentation* p = MakePresentation(1, 792, 612, false);
        std::string dir = kvt::ScratchDir(way ? "scripts-nopath" : "scripts");
        if (!way) SaveAs(p, dir, "talk.zeb");
        Scene* s1 = pres_SceneByNumber(p, 1);
        int k = 0;
        for (const char* t : kTargets) {
            float y = 40 + 60 * float(k);
            // A linked text (an A element) and a linked rectangle (an area).
            DrawObject* text = AddText(s1, 300, y, 200, 40, "link " + std::to_string(k), 18);
            DrawObject* box = AddRect(s1, 560, y, 640, y + 40, Rgb(0, 0, 200));
            for (DrawObject* o : {text, box}) {
                LinkRecord* r = link_New(LINK_TARGET);
                GlxChar* u = glx_StringFromNative(t);
                link_SetString(&r->url, u);
                glx_StringFree(u);
                ob_SetHostData(o, r);
            }
            k++;
        }
        PublishSettings* st = html_SettingsFor(p, 1);
        st->scene_snapshots = 0;
        GlxChar* out = glx_StringFromNative(dir.c_str());
        CatchNotices();
        ASSERT_EQ(html_Publish(p, out, st), 1);
        ReleaseNotices();
        glx_StringFree(out);
        char* bn = glx_StringToNative(st->base_name);
        std::string base = bn;
        glx_MemFree(bn);
        std::string page = ReadAll(dir + "/" + base + "-1.html");
        ASSERT_FALSE(page.empty());
        std::regex attr("HREF=\"([^\"]*)\"", std::regex::icase);
        int links = 0;
        for (auto it = std::sregex_iterator(page.begin(), page.end(), attr); it != std::sregex_iterator(); ++it) {
            std::string v = Decode((*it)[1]);
            std::string lower;
            for (char c : v)
                if (c != '\t' && c != '\n' && c != '\r' && c != ' ') lower += char(std::tolower((unsigned char)c));
            EXPECT_EQ(lower.find("script:"), std::string::npos) << v;
            EXPECT_NE(lower.rfind("data:", 0), 0u) << v;
            links += v == "second-1.html";
        }
        // The plain presentation name still links its page, from both the
        // text and the area.
        EXPECT_EQ(links, 2) << page;
        if (!HaveChromium()) {
            html_SettingsDrop(p);
            pres_Destroy(p);
            continue;
        }
        // Chromium clicks every link and area of the page in a frame.
        std::string harness = dir + "/clicks.html";
        std::ofstream h(harness);
        // One link a time, each on a fresh load of the page.
        h << "<html><body><pre id='out'>waiting</pre><script>\n"
             "window.owned = 0;\n"
             "const f = document.createElement('iframe'); f.style = 'width:900px;height:700px';\n"
             "document.body.appendChild(f);\n"
             "let loads = 0;\n"
             "const load = () => new Promise(r => { f.onload = () => r(); f.src = '" << base << "-1.html?' + (++loads); });\n"
             "const links = () => f.contentDocument.querySelectorAll('a[href], area[href]');\n"
             "const pause = ms => new Promise(r => setTimeout(r, ms));\n"
             "(async () => {\n"
             "  await load(); const n = links().length;\n"
             "  for (let i = 0; i < n; i++) { await load(); const e = links()[i]; e.target = '_self';\n"
             "    e.click(); await pause(300); }\n"
             "  document.getElementById('out').textContent = 'LINKS ' + n + ' OWNED ' + window.owned + ' DONE';\n"
             "})();\n"
             "</script></body></html>\n";
        h.close();
        std::string dump;
        kvt::RunCommand("DBUS_SESSION_BUS_ADDRESS=disabled: timeout 90 chromium --headless --no-sandbox --disable-gpu "
                        "--disable-background-networking --no-first-run --allow-file-access-from-files "
                        "--user-data-dir='" + dir + "/profile' --virtual-time-budget=30000 --dump-dom 'file://" +
                            harness + "' 2>/dev/null",
                        &dump);
        EXPECT_NE(dump.find("DONE"), std::string::npos) << dump;
        EXPECT_NE(dump.find("OWNED 0 DONE"), std::string::npos) << dump;
        EXPECT_EQ(dump.find("LINKS 0 "), std::string::npos) << dump;   // the safe links are there to click
        html_SettingsDrop(p);
        pres_Destroy(p);
    }
}

namespace {

const char* LocaleDir() { return KV_BUILD_DIR_TEXT "/locale/C"; }

// A group of two filled squares made as the chart and table views make
// their objects: members under one object that draws nothing itself.
DrawObject* AddMembers(Scene* s, DrawObject* (*make)(Ll2List*, Scene*), float x, float y, ColorValue a, ColorValue b) {
    Ll2List* members = ll2_create();
    for (int i = 0; i < 2; i++) {
        float r[4] = {x + i * 60.0f, y, x + i * 60.0f + 50, y + 50};
        DrawObject* o = ob_path_New(path_NewRect(r), s->drawing->attrs, s->drawing->obm);
        ColorValue c = i ? b : a;
        ob_SetAttrs(o, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &c, int(AT_LINE_KIND),
                    int(PAINT_HOLLOW), 0);
        ll2_append(members, o);
    }
    DrawObject* g = make(members, s);
    ve_InsertObjectBefore(s->drawing, nullptr, g);
    return g;
}

// How many pixels of a picture are near a colour.
int Near(const Picture& pic, unsigned rgb) {
    int n = 0;
    for (int y = 0; y < pic.h; y++)
        for (int x = 0; x < pic.w; x++) n += ChannelDiff(pic.at(x, y), rgb) < 16;
    return n;
}

}  // namespace

// A scene with a chart, a table and an imported EPS drawing, published
// through the Publish dialog: its page has a picture of each, and in
// Chromium the page shows each one's colours as the show's rendering of
// the scene does.  The thumbnails and icons carry the pictures' extension
// and no stray file is left in the folder.
TEST(HtmlSite, ChartsTablesAndImportedDrawingsArePublished) {
    Presentation* p = MakePresentation(1, 792, 612, false);
    std::string dir = kvt::ScratchDir("content");
    SaveAs(p, dir, "deck.zeb");
    Scene* s = pres_SceneByNumber(p, 1);
    ClearDrawing(s);
    const unsigned kChartA = 0xC00000, kChartB = 0x00A000, kTableA = 0x0000C0, kTableB = 0xC0C000, kEps = 0xA000A0;
    auto rgb = [](unsigned v) { return Rgb(int(v >> 16), int(v >> 8 & 255), int(v & 255)); };
    SceneChart* graph = pres_ChartNew(1, 0);
    SceneChart* table = pres_ChartNew(CHART_TABLE, 0);
    ASSERT_TRUE(graph && table);
    static SceneChart* g_chart;
    g_chart = graph;
    AddMembers(s, [](Ll2List* m, Scene* sc) { return ob_chart_New(m, sc->drawing->attrs, sc->drawing->obm, g_chart); },
               60, 100, rgb(kChartA), rgb(kChartB));
    g_chart = table;
    AddMembers(s, [](Ll2List* m, Scene* sc) { return ob_chart_New(m, sc->drawing->attrs, sc->drawing->obm, g_chart); },
               60, 400, rgb(kTableA), rgb(kTableB));
    // The EPS drawing through the importer: one group of shapes.
    std::string eps = dir + "/shape.eps";
    std::ofstream(eps) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n"
                          "newpath 0 0 moveto 100 0 lineto 100 100 lineto 0 100 lineto closepath 0.627 0 0.627 "
                          "setrgbcolor fill\nshowpage\n";
    psi_Init(LocaleDir);
    const float base[6] = {1, 0, 0, -1, 500, 500};
    int error = 0;
    Ll2List* shapes = psi_ImportFile(eps.c_str(), base, &error);
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(psi_PlaceObjects(s->drawing, shapes), 0);
    ASSERT_EQ(s->drawing->objects->count, 3u);

    // File > Publish as HTML..., into a folder of its own.
    pres_SetCurrent(p);
    PublishSettings* st = html_SettingsFor(p, 1);
    st->scene_snapshots = 0;
    ASSERT_EQ(html_DialogCommand("C_MB_FIL_EXPT_HTML"), 1);
    GlxConfirm* c = html_PublishDialog();
    ASSERT_NE(c, nullptr);
    std::string web = dir + "/web";
    glx_TextItemSetTextNative(glx_DialogFindItemNamed(&c->dialog, "EXP_HTML_FILENAME"), web.c_str());
    CatchNotices();
    ASSERT_EQ(html_DialogCommand("EXP_HTML_CONFIRM_APPLY"), 1);
    ReleaseNotices();
    std::string page = ReadAll(web + "/deck-1.html");
    ASSERT_FALSE(page.empty());
    // Every file of the folder: no stray file, pictures with extensions.
    std::set<std::string> files;
    for (const char* sub : {"", "/thumb", "/nav"})
        if (DIR* d = opendir((web + sub).c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n == "." || n == ".." || n == "thumb" || n == "nav") continue;
                files.insert(std::string(sub[0] ? sub + 1 : "") + (sub[0] ? "/" : "") + n);
            }
            closedir(d);
        }
    for (const std::string& f : files) {
        size_t dot = f.rfind('.');
        std::string ext = dot == std::string::npos ? "" : f.substr(dot);
        EXPECT_TRUE(ext == ".html" || ext == ".gif" || ext == ".jpeg") << "stray or unnamed file " << f;
    }
    EXPECT_TRUE(files.count("thumb/deck-1.gif")) << page;
    EXPECT_TRUE(files.count("nav/next.gif"));
    for (const std::string& ref : LocalRefs(page)) {
        std::string file = web + "/" + Decode(ref.substr(0, ref.find('#')));
        EXPECT_EQ(access(file.c_str(), R_OK), 0) << "the page refers to " << ref;
    }
    // The show's rendering of the scene holds every colour.
    Picture shown = ScreenRender(p, s, 1.0);
    for (unsigned v : {kChartA, kChartB, kTableA, kTableB, kEps}) EXPECT_GT(Near(shown, v), 1000) << std::hex << v;
    // The page's pictures hold them too: three pictures.
    int pictures = 0;
    Picture all;
    std::regex img("<IMG SRC=\"(deck-1-[0-9]+\\.gif)\"");
    std::string colours;
    std::map<unsigned, int> found;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), img); it != std::sregex_iterator(); ++it) {
        pictures++;
        std::string ppm = web + "/x.ppm", out;
        ASSERT_EQ(kvt::RunCommand("convert '" + web + "/" + std::string((*it)[1]) + "' '" + ppm + "' 2>&1", &out), 0);
        Picture pic;
        ASSERT_TRUE(ReadPpm(ppm, &pic));
        unlink(ppm.c_str());
        for (unsigned v : {kChartA, kChartB, kTableA, kTableB, kEps}) found[v] += Near(pic, v);
    }
    EXPECT_EQ(pictures, 3) << page;
    for (unsigned v : {kChartA, kChartB, kTableA, kTableB, kEps})
        EXPECT_GT(found[v], 1000) << std::hex << v << " is missing from the page's pictures";
    if (!HaveChromium()) GTEST_SKIP() << "chromium is not installed here: the page's files were checked";
    std::string shot = web + "/../shot.png", ppm = web + "/../shot.ppm", out;
    std::string cmd = "DBUS_SESSION_BUS_ADDRESS=disabled: timeout 90 /usr/bin/chromium --headless --no-sandbox --disable-gpu "
                      "--disable-background-networking --no-first-run --user-data-dir=" + dir + "/chrome "
                      "--hide-scrollbars --window-size=1000,1200 --screenshot='" + shot + "' 'file://" + web +
                      "/deck-1.html' > /dev/null 2>&1";
    kvt::RunCommand(cmd, &out);
    ASSERT_EQ(kvt::RunCommand("convert '" + shot + "' '" + ppm + "' 2>&1", &out), 0) << out;
    Picture browser;
    ASSERT_TRUE(ReadPpm(ppm, &browser));
    for (unsigned v : {kChartA, kChartB, kTableA, kTableB, kEps})
        EXPECT_GT(Near(browser, v), Near(shown, v) * 8 / 10) << std::hex << v << " in Chromium's picture of the page";
    html_DialogsDestroy();
    pres_SetCurrent(nullptr);
    html_SettingsDrop(p);
    pres_Destroy(p);
    pres_ChartDestroy(graph);   // held by no scene's list of charts
}
