// File > Import driven as a user drives it: the menu entry of a
// presentation window, a file name typed into the open dialog, the
// encoding dialog answered, the link question answered.  The objects land
// in the current scene's drawing, the presentation is marked modified,
// and a save and a reopen through the dialogs keep them.
#include <gtest/gtest.h>
#include "common/kv_wait.h"
#include "common/kv_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "core/evt.h"
#include "core/ll2.h"
#include "document/ft_dirlist.h"
#include "document/ft_filedlg.h"
#include "document/ft_open.h"
#include "document/pres_file.h"
#include "kit/glx_mem.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_select.h"
#include "drawing/dr_color.h"
#include "shell/app_viewbars.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "psinterp/psi_import.h"
#include "raster/pmap.h"
#include "shell/app_busy.h"
#include "shell/app_close.h"
#include "shell/app_cmd.h"
#include "shell/app_config.h"
#include "shell/app_filedlg.h"
#include "shell/app_import.h"
#include "shell/app_init.h"
#include "editor/ve_select.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "shell_test_util.h"
#include "text/txt_record.h"

namespace {

using shelltest::NewPresentation;
using shelltest::Post;
using shelltest::TypeAndGo;
using shelltest::Window;

std::vector<std::string> g_asked;
std::vector<int> g_answers;
std::string g_last_text;   // the text of the last message shown
int Scripted(const char* tag, const GlxChar* text, int, int) {
    g_asked.push_back(tag);
    g_last_text = text ? glx_StringToStd(text) : std::string();
    if (g_answers.empty()) return 1;
    int a = g_answers.front();
    g_answers.erase(g_answers.begin());
    return a;
}

// The windows the document layer looked up through the shell.
struct LookedUp {
    Presentation* pres;
    int kind;
    void* window;
};
std::vector<LookedUp> g_looked_up;
void* LookUpViewWindow(Presentation* pres, int kind) {
    void* w = app_ViewWindow(pres, kind);
    g_looked_up.push_back({pres, kind, w});
    return w;
}

const PresShellHooks kShellHooks = {
    .notice = app_DocumentNotice,
    .string = app_StringRef,
    .pref_bool = nullptr,
    .busy_begin = app_BusyBegin,
    .busy_end = app_BusyEnd,
    .status_text = nullptr,
    .stop_pressed = nullptr,
    .show_presentation = app_ShowPresentation,
    .follow_link = nullptr,
    .view_window = LookUpViewWindow,
};

std::string Text(const GlxChar* s) { return glx_StringToStd(s); }

const char kEps[] =
    "%!PS-Adobe-3.0 EPSF-3.0\n"
    "%%BoundingBox: 0 0 200 200\n"
    "newpath 10 10 moveto 100 10 lineto 100 80 lineto closepath 1 0 0 setrgbcolor fill\n"
    "newpath 20 150 moveto 180 150 lineto 2 setlinewidth stroke\n"
    "newpath 50 50 20 0 360 arc 0 0 1 setrgbcolor fill\n"
    "showpage\n";

// A BMP file of a grey picture (24 bits a pixel, rows padded to four
// bytes), whose header states its size.
std::string Le32(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string GreyBmp(uint32_t width, uint32_t height) {
    const uint32_t row = (width * 3 + 3) / 4 * 4, size = row * height;
    std::string pixels(size_t(size), char(0x80));
    std::string info = Le32(40) + Le32(width) + Le32(height) + std::string("\x01\x00\x18\x00", 4) + Le32(0) +
                       Le32(size) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
    return "BM" + Le32(54 + size) + Le32(0) + Le32(54) + info + pixels;
}

// Whether an object is one of the placeholder texts the editor gives a
// scene's drawing (it shows the title, subtitle or footer of a scene).
bool IsPlaceholder(DrawObject* o) {
    auto* d = o->kind == OB_KIND_TEXT ? static_cast<DocKindData*>(o->kind_data) : nullptr;
    if (!d || !d->text) return false;
    auto shows = [&](Scene* s) { return s && (d->text == s->title || d->text == s->subtitle || d->text == s->footer); };
    Ll2List* open = pres_OpenList();
    for (Ll2Node* n = open ? open->head : nullptr; n; n = n->next) {
        auto* p = static_cast<Presentation*>(n->data);
        for (Scene* s = pres_FirstScene(p); s; s = pres_NextScene(p, s))
            if (shows(s)) return true;
        if (p->style && p->style->sheet && (shows(p->style->sheet->scene_master) || shows(p->style->sheet->title_master)))
            return true;
    }
    return false;
}

// The objects of a drawing, in order, without the scene's placeholder
// texts.
std::vector<DrawObject*> Objects(Vrect* v) {
    std::vector<DrawObject*> out;
    if (!v || !v->objects) return out;
    for (Ll2Node* n = v->objects->head; n; n = n->next)
        if (!IsPlaceholder(static_cast<DrawObject*>(n->data))) out.push_back(static_cast<DrawObject*>(n->data));
    return out;
}

std::string TextOf(DrawObject* o) {
    auto* d = static_cast<DocKindData*>(o->kind_data);
    if (!d || !d->text) return "";
    TextRecord* t = d->text;
    const GlxChar* c = txt_GetChars(t, 0, t->length);
    std::u16string s(reinterpret_cast<const char16_t*>(c), size_t(t->length));
    return glx_StringToStd(reinterpret_cast<const GlxChar*>(s.c_str()));
}

// One line per top-level object: its kind and what it shows.
std::string Describe(Vrect* v) {
    std::string out;
    for (DrawObject* o : Objects(v)) {
        const RenderAttrs* r = o->attrs ? o->attrs->render_attrs : nullptr;
        if (o->kind == OB_KIND_GROUP) {
            auto* g = static_cast<GroupKindData*>(o->kind_data);
            int paths = 0;
            for (Ll2Node* n = g->member_list ? g->member_list->head : nullptr; n; n = n->next)
                if (static_cast<DrawObject*>(n->data)->kind == OB_KIND_PATH) paths++;
            out += "group of " + std::to_string(paths) + " paths\n";
        } else if (o->kind == OB_KIND_TEXT) {
            out += "text \"" + TextOf(o) + "\"\n";
        } else if (o->kind == OB_KIND_PATH && r && r->fill_paint.kind == PAINT_IMAGE && r->fill_paint.u.image &&
                   r->fill_paint.u.image->raster) {
            const pmap* p = r->fill_paint.u.image->raster;
            out += "picture " + std::to_string(p->width) + "x" + std::to_string(p->height) + "\n";
        } else if (o->kind == OB_KIND_PATH) {
            out += "path\n";
        } else {
            out += "kind " + std::to_string(o->kind) + "\n";
        }
    }
    return out;
}

class Import : public ::testing::Test {
protected:
    std::string dir_;
    std::string home_;
    void SetUp() override {
        char t[] = "/tmp/kvimportXXXXXX";
        ASSERT_TRUE(::mkdtemp(t));
        dir_ = t;
        home_ = dir_ + "-home";
        ::mkdir(home_.c_str(), 0700);
        setenv("HOME", home_.c_str(), 1);
        setenv("ZEB_NO_MDI_LAF", "1", 1);
        app_ResourcesInit();
        msg_Init();
        command_table_register();
        xtip_MyConfirmClass();
        xtip_DialogClass();
        qve_system_init();
        raster_Init();
        psi_Init(app_LocaleDirectory);
        app_ImportInit();
        pres_OpenListInit();
        main_window_build();
        pres_SetShellHooks(&kShellHooks);
        app_FileDialogsInit();
        msg_SetObserver(Scripted);
        g_asked.clear();
        g_answers.clear();
    }
    void TearDown() override {
        msg_SetObserver(nullptr);
        ft_FileDialogsShutdown();
        app_ToolrailClear(0);
        Ll2List* open = pres_OpenList();
        while (open && open->head) app_DestroyPresentation(static_cast<Presentation*>(open->head->data));
        main_window_shutdown(nullptr);
        msg_Shutdown();
        std::system(("rm -rf " + dir_ + " " + home_).c_str());
    }
    void Write(const std::string& name, const std::string& bytes) {
        FILE* f = std::fopen((dir_ + "/" + name).c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    static GlxDialogItem* Item(GlxDialog* d, const char* tag) { return glx_DialogFindItemNamed(d, tag); }
    // File > Import in the presentation's window, then the file's name
    // typed into the open dialog.
    void ImportThroughMenu(Presentation* p, const std::string& name) {
        GlxDialog* w = Window(p);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag("C_MB_FIL_IMPT")));
        GlxDialog* od = ft_OpenDialog();
        ASSERT_NE(od, nullptr);
        ASSERT_TRUE(glx_WindowIsOpen(&od->window));
        TypeAndGo(od, dir_);
        TypeAndGo(od, name);
        glx_EventProcessPending();
    }
    // The encoding dialog's answer, given from inside its modal run: the
    // script waits (posting itself again) until the dialog is open.
    static void AnswerEncoding(const char* encoding, int tries = 2000) {
        Post([encoding, tries] {
            GlxDialog* d = app_ImportDialog();
            if (!d || !glx_WindowIsOpen(&d->window)) {
                if (tries > 0) AnswerEncoding(encoding, tries - 1);
                else ADD_FAILURE() << "the encoding dialog never opened";
                return;
            }
            GlxDialogItem* list = Item(d, "IMPORT_ENCODING");
            ASSERT_NE(list, nullptr);
            int row = -1;
            for (int i = 0; i < glx_ListCount(list); i++) {
                GlxChar* s = glx_ListGetString(list, i);
                if (Text(s) == (encoding ? encoding : "")) row = i;
                glx_StringFree(s);
            }
            auto* c = reinterpret_cast<GlxConfirm*>(d);
            if (row < 0) {
                glx_ConfirmPress(c, GLX_CONFIRM_CANCEL);
                return;
            }
            glx_ItemSetValue(list, row);
            glx_ConfirmPress(c, GLX_CONFIRM_OK);
        });
    }
    // Presses a button of the open message box (0: its close box) from
    // inside its modal run.
    static void PressNotice(int answer, int tries = 2000) {
        Post([answer, tries] {
            GlxNotice* n = msg_OpenNotice();
            if (!n) {
                if (tries > 0) PressNotice(answer, tries - 1);
                else ADD_FAILURE() << "no message box opened";
                return;
            }
            glx_NoticePress(n, answer);
        });
    }
    bool Asked(const char* tag) {
        for (const auto& a : g_asked)
            if (a == tag) return true;
        return false;
    }
};

// An EPS file, a picture and a text file imported one after the other into
// the current scene; saved, closed and opened again, the scene's drawing
// holds the same objects.
TEST_F(Import, EpsPictureAndTextLandInTheSceneAndSurviveSaveAndReopen) {
    Write("shapes.eps", kEps);
    std::string ppm = "P6\n5 3\n255\n" + std::string(5 * 3 * 3, '\x7f');
    Write("photo.ppm", ppm);
    Write("notes.txt", "First line\nSecond line\n");

    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->modified, 0);
    Scene* scene = pres_CurrentScene(p);
    ASSERT_NE(scene, nullptr);

    ImportThroughMenu(p, "shapes.eps");
    EXPECT_FALSE(Asked("AF1000"));
    EXPECT_EQ(p->modified, 1);
    ASSERT_NE(scene->drawing, nullptr);
    EXPECT_EQ(Describe(scene->drawing), "group of 3 paths\n");

    ImportThroughMenu(p, "photo.ppm");
    AnswerEncoding("ascii");
    ImportThroughMenu(p, "notes.txt");
    EXPECT_FALSE(Asked("AF1000"));
    EXPECT_FALSE(Asked("IMPORT1001"));
    const std::string expected = "group of 3 paths\npicture 5x3\ntext \"First line\nSecond line\n\"\n";
    EXPECT_EQ(Describe(scene->drawing), expected);

    // Save under a name through the save-as dialog, close, open again.
    GlxDialog* w = Window(p);
    Post([this] {
        GlxDialog* d = ft_SaveAsDialog();
        ASSERT_TRUE(glx_WindowIsOpen(&d->window));
        TypeAndGo(d, dir_);
        TypeAndGo(d, "imported.zeb");
    });
    glx_IssueCommand(&w->window.object, glx_InternTag("C_MB_FIL_SAVE"), nullptr);
    ASSERT_EQ(::access((dir_ + "/imported.zeb").c_str(), F_OK), 0);
    EXPECT_EQ(p->modified, 0);
    ASSERT_EQ(app_ClosePresentation(p), 1);

    Presentation* other = NewPresentation();
    glx_IssueCommand(&Window(other)->window.object, glx_InternTag("C_MB_FIL_OPEN"), nullptr);
    GlxDialog* od = ft_OpenDialog();
    TypeAndGo(od, dir_);
    TypeAndGo(od, "imported.zeb");
    Presentation* back = pres_Current();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back, other);
    Scene* s = pres_FirstScene(back);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->drawing, nullptr);
    EXPECT_EQ(Describe(s->drawing), expected);
}

// A file no importer takes (too long for text, neither picture nor
// PostScript): the link question decides.
TEST_F(Import, UnknownFileAsksForALink) {
    std::string junk(600000, '\x01');
    junk[0] = '\xfe';
    Write("data.bin", junk);
    struct Case {
        int answer;
        const char* drawing;   // what the scene's drawing shows afterwards
        bool af1000;
    } const cases[] = {
        {1, "path\n", false},   // yes: a placeholder with the link
        {2, "", true},          // no: the open reports that nothing took the file
        {3, "", false},         // cancel: nothing added, no error
        {0, "", false},         // the message box closed: as cancel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Presentation* p = NewPresentation();
        ASSERT_NE(p, nullptr);
        g_asked.clear();
        g_answers = {c.answer};
        if (c.answer == 0) PressNotice(0);   // the real message box is shown
        ImportThroughMenu(p, "data.bin");
        EXPECT_TRUE(Asked("IMPORT1001"));
        EXPECT_EQ(Asked("AF1000"), c.af1000);
        Vrect* v = pres_CurrentScene(p)->drawing;
        EXPECT_EQ(v ? Describe(v) : "", c.drawing);
        EXPECT_EQ(p->modified, c.answer == 1 ? 1 : 0);
        if (c.answer == 1) {
            DrawObject* o = Objects(v).front();
            LinkRecord* link = ob_HostData(o);
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->kind, 11);
            EXPECT_EQ(Text(link->url), dir_ + "/data.bin");
            float box[4];
            ASSERT_EQ(ob_ModelBounds(o, box), 0);
            EXPECT_FLOAT_EQ(box[0], 72);
            EXPECT_FLOAT_EQ(box[2] - box[0], 36);
        }
        p->modified = 0;
        p->modified = 0;
        ASSERT_EQ(app_ClosePresentation(p), 1);
    }
}

// A text file whose encoding question is cancelled is not taken as text:
// the link question follows, and its "no" leaves the file unimported with
// the open's notice.  A presentation without scenes gets a first scene for
// the imported object.
TEST_F(Import, CancelledEncodingOffersTheLinkAndAnEmptyPresentationGetsAScene) {
    Write("notes.txt", "plain words\n");
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    while (pres_SceneCount(p) > 0) RemoveSlide(pres_FirstScene(p), p, 1);
    pres_SetCurrentScene(p, nullptr);
    ASSERT_EQ(pres_SceneCount(p), 0);
    p->modified = 0;
    AnswerEncoding(nullptr);   // Cancel
    g_answers = {2};           // no link either
    ImportThroughMenu(p, "notes.txt");
    EXPECT_EQ(g_asked, (std::vector<std::string>{"IMPORT1001", "AF1000"}));
    g_asked.clear();
    ASSERT_EQ(pres_SceneCount(p), 1);
    Scene* s = pres_CurrentScene(p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->drawing ? Describe(s->drawing) : "", "");

    AnswerEncoding("iso2022jp");
    Write("jis.txt", "ab\x1b$B\x30\x21\x1b(Bcd");
    ImportThroughMenu(p, "jis.txt");
    EXPECT_EQ(g_asked, std::vector<std::string>{});
    EXPECT_EQ(Describe(s->drawing), "text \"ab\xe4\xba\x9c" "cd\n\"\n");
    p->modified = 0;
}

// A picture that cannot be read (cut short, or larger than the picture
// library allows) and a PostScript file that fails: one notice that says
// why, no encoding question, no link question, nothing added.
TEST_F(Import, UnreadablePicturesAndFailedPostScriptSayWhyInOneNotice) {
    const std::string bmp = GreyBmp(64, 64);
    Write("cut.bmp", bmp.substr(0, 54 + 40));                  // the header and a little of the pixels
    Write("wide.bmp", GreyBmp(40000, 2));                      // wider than any picture may be
    Write("broken.eps", "%!PS-Adobe-3.0 EPSF-3.0\nnewpath 10 10 moveto nosuchoperator\n");
    struct Case {
        const char* file;
        const char* notice;
    } const cases[] = {
        {"cut.bmp", "IMPORT1005"},
        {"wide.bmp", "IMPORT1004"},
        {"broken.eps", "IMPORT1006"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Presentation* p = NewPresentation();
        ASSERT_NE(p, nullptr);
        g_asked.clear();
        // Were the encoding question shown, it would be cancelled and said.
        static bool encoding_asked;
        encoding_asked = false;
        std::function<void(int)> watch = [&watch](int tries) {
            Post([&watch, tries] {
                GlxDialog* d = app_ImportDialog();
                if (d && glx_WindowIsOpen(&d->window)) {
                    encoding_asked = true;
                    glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_CANCEL);
                } else if (tries > 0) {
                    watch(tries - 1);
                }
            });
        };
        watch(200);
        ImportThroughMenu(p, c.file);
        for (int i = 0; i < 300; i++) glx_EventProcessPending();
        EXPECT_FALSE(encoding_asked);
        EXPECT_EQ(g_asked, std::vector<std::string>{c.notice});
        Vrect* v = pres_CurrentScene(p)->drawing;
        EXPECT_EQ(v ? Describe(v) : "", "");
        EXPECT_EQ(p->modified, 0);
        ASSERT_EQ(app_ClosePresentation(p), 1);
    }
    // A PostScript file that an error ends part way keeps what it drew
    // before, and one notice says what stopped it.
    {
        Write("encoded.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n"
                             "newpath 10 10 moveto 90 90 lineto stroke\n"
                             "currentfile /ASCII85Decode filter pop\nnewpath 10 90 moveto 90 10 lineto stroke\n");
        Presentation* p = NewPresentation();
        g_asked.clear();
        ImportThroughMenu(p, "encoded.eps");
        EXPECT_EQ(g_asked, std::vector<std::string>{"IMPORT1008"});
        EXPECT_NE(g_last_text.find("needs: filter"), std::string::npos) << g_last_text;
        EXPECT_EQ(Describe(pres_CurrentScene(p)->drawing), "group of 1 paths\n");
        p->modified = 0;
        ASSERT_EQ(app_ClosePresentation(p), 1);
    }
    // Text in a font whose program is encrypted is left out, and said;
    // the shapes around it are imported.
    {
        Write("font.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n"
                          "newpath 10 10 moveto 90 90 lineto stroke\n"
                          "10 dict begin /FontName /Secret-Roman def /FontType 1 def currentdict end\n"
                          "currentfile eexec\nD9947EBCD51A104CAEA657499E94138F5645BF68\n" +
                              std::string(512, '0') +
                              "\ncleartomark\n/Secret-Roman findfont 12 scalefont setfont 20 50 moveto (Hidden) show\n"
                              "newpath 10 90 moveto 90 10 lineto stroke\n");
        Presentation* p = NewPresentation();
        g_asked.clear();
        ImportThroughMenu(p, "font.eps");
        EXPECT_EQ(g_asked, std::vector<std::string>{"IMPORT1010"});
        EXPECT_NE(g_last_text.find("The font: Secret-Roman"), std::string::npos) << g_last_text;
        EXPECT_EQ(Describe(pres_CurrentScene(p)->drawing), "group of 2 paths\n");
        p->modified = 0;
        ASSERT_EQ(app_ClosePresentation(p), 1);
    }
    // The same picture whole imports.
    Write("whole.bmp", bmp);
    Presentation* p = NewPresentation();
    g_asked.clear();
    ImportThroughMenu(p, "whole.bmp");
    EXPECT_EQ(g_asked, std::vector<std::string>{});
    EXPECT_EQ(Describe(pres_CurrentScene(p)->drawing), "picture 64x64\n");
    p->modified = 0;
}

// Choosing a picture in the open dialog's image mode (the fill page's file
// button, the link tools' picture choice), by clicks on the list: the list
// offers pictures, a selected picture shows its description, and the one
// chosen is read and announced (category 18) to the command that asked; a
// file that is no picture says so.  Either way the choice closes the dialog.
std::vector<std::string> g_pictures;
int PictureChosen(EventRecord* e) {
    auto* pm = static_cast<pmap*>(e->context);
    g_pictures.push_back(std::string(glx_TagName(static_cast<GlxTag>(e->subject))) + " " +
                         (pm ? std::to_string(pm->width) + "x" + std::to_string(pm->height) : "none"));
    return 1;
}

// A press on a row of the dialog's list, through the window's own input.
void PressRow(GlxDialog* d, int row) {
    GlxDialogItem* list = glx_DialogFindItemNamed(d, "DIR_CONTENTS");
    glx_EventProcessPending();
    GlxRect r;
    glx_ItemGetWindowRect(list, &r);
    for (int type : {GLX_INPUT_BUTTON_DOWN, GLX_INPUT_BUTTON_UP}) {
        GlxInputEvent e{};
        e.type = type;
        e.x = r.x + 40;
        e.y = r.y + r.h - row * 18 - 9;
        e.click_count = 1;
        glx_WindowSimulateInput(&d->window, &e);
    }
}

int RowNamed(GlxDialog* d, const std::string& name) {
    GlxDialogItem* list = glx_DialogFindItemNamed(d, "DIR_CONTENTS");
    for (int i = 0; i < glx_ListCount(list); i++) {
        GlxChar* s = glx_ListGetString(list, i);
        std::string row = Text(s);
        glx_StringFree(s);
        if (row == name) return i;
    }
    return -1;
}

TEST_F(Import, ImageModeAnnouncesTheChosenPictureToTheCommandThatAsked) {
    Write("photo.bmp", GreyBmp(6, 4));
    Write("fake.bmp", "no picture in here\n");
    Write("notes.txt", "First line\n");
    glx_EventSetDoubleClickInterval(450);
    static EventHandler handler{};
    handler = EventHandler{};
    handler.category = 18;
    // Ahead of the link page, which takes the picture its button asked for.
    handler.priority = 100;
    evt_register(&handler, 1, PictureChosen);
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    GlxDialog* w = Window(p);
    ASSERT_NE(w, nullptr);
    for (const char* command : {"FI_FIND_FILE", "HB_CHOOSE_IMAGE"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(cmd_Available(glx_InternTag(command)), 1) << "its buttons are enabled";
        g_pictures.clear();
        g_asked.clear();
        glx_IssueCommand(&w->window.object, glx_InternTag(command), nullptr);
        GlxDialog* od = ft_OpenDialog();
        ASSERT_NE(od, nullptr);
        ASSERT_TRUE(glx_WindowIsOpen(&od->window));
        EXPECT_EQ(ft_CurrentOpenMode(), OPEN_IMAGE);
        TypeAndGo(od, dir_);
        EXPECT_GE(RowNamed(od, "fake.bmp"), 0);
        EXPECT_EQ(RowNamed(od, "notes.txt"), -1) << "only pictures are listed";
        int row = RowNamed(od, "photo.bmp");
        ASSERT_GE(row, 0);
        PressRow(od, row);                          // selected: its description shown
        for (int i = 0; i < 90; i++) {              // the double-click interval passes
            glx_EventProcessPending();
            usleep(10000);
        }
        EXPECT_TRUE(kvt::WaitUntil("the chosen picture's description", [&] {
            glx_EventProcessPending();
            return Text(glx_DialogFindItemNamed(od, "FILE_INFO")->title) != "";
        }));
        PressRow(od, row);                          // chosen by a double click
        PressRow(od, row);
        glx_EventProcessPending();
        EXPECT_FALSE(glx_WindowIsOpen(&od->window));
        EXPECT_EQ(g_pictures, std::vector<std::string>{std::string(command) + " 6x4"});
        EXPECT_EQ(g_asked, std::vector<std::string>{});

        // A file that only looks like a picture: said, nothing announced.
        g_pictures.clear();
        glx_IssueCommand(&w->window.object, glx_InternTag(command), nullptr);
        ASSERT_TRUE(glx_WindowIsOpen(&od->window));
        row = RowNamed(od, "fake.bmp");
        ASSERT_GE(row, 0);
        PressRow(od, row);
        PressRow(od, row);
        glx_EventProcessPending();
        EXPECT_FALSE(glx_WindowIsOpen(&od->window));
        EXPECT_EQ(g_pictures, std::vector<std::string>{});
        EXPECT_TRUE(Asked("AF1000"));
    }
    EXPECT_EQ(p->modified, 0) << "a chosen picture is not imported";
    evt_unregister(&handler, 1);
}

}  // namespace

namespace {

// Where imported objects go: the scene master's drawing while the master
// view is active, the current scene's otherwise; with no presentation at
// all the link placeholder says there is no drawing (IMPORT1002) and the
// open reports no further error.
TEST_F(Import, TargetFollowsTheMasterViewAndNoPresentationGetsANotice) {
    Write("shapes.eps", kEps);
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    Scene* master = p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
    ASSERT_NE(master, nullptr);
    Scene* scene = pres_CurrentScene(p);
    const std::string path = dir_ + "/shapes.eps";
    GlxChar* upath = glx_StringFromNative(path.c_str());

    p->view_words[0] = 1;   // the master view is the active window
    EXPECT_EQ(ft_OpenByMode(OPEN_IMPORT, upath), 1);
    EXPECT_EQ(Describe(master->drawing), "group of 3 paths\n");
    EXPECT_EQ(scene->drawing ? Describe(scene->drawing) : "", "");

    p->view_words[0] = 0;
    EXPECT_EQ(ft_OpenByMode(OPEN_IMPORT, upath), 1);
    EXPECT_EQ(Describe(scene->drawing), "group of 3 paths\n");
    EXPECT_EQ(Describe(master->drawing), "group of 3 paths\n");
    p->modified = 0;

    pres_SetCurrent(nullptr);
    g_asked.clear();
    EXPECT_EQ(ft_OpenByMode(OPEN_IMPORT, upath), 1);
    EXPECT_TRUE(Asked("IMPORT1002"));
    EXPECT_FALSE(Asked("AF1000"));
    glx_StringFree(upath);
}

// A point of a scene's drawing and the colour the editor must show there.
struct Probe {
    float x, y;
    uint32_t rgb;
};

// An imported object is the selection, its handles shown on its corners
// and edges: taken away (as a click on the empty page does) before the
// picture under them is probed.
void HandlesOff(Presentation* p) {
    Scene* s = p ? pres_CurrentScene(p) : nullptr;
    if (s && s->drawing) sel_list_update(s->drawing, 1);
    glx_EventProcessPending();
}

// Checks the colours of the editor's drawing area of `w` at drawing points.
void ExpectAreaColours(GlxDialog* w, const std::vector<Probe>& probes) {
    for (const Probe& pr : probes) EXPECT_EQ(shelltest::AreaColourAt(w, pr.x, pr.y), pr.rgb) << pr.x << "," << pr.y;
}

}  // namespace

// An imported EPS file (a group of paths) shows in the editor's drawing
// area with its bounding box's top left at the insertion point (72, 72),
// as a picture does: the group's members are drawn.
TEST_F(Import, ImportedEpsShowsInTheEditorWindow) {
    Write("shapes.eps", kEps);
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    ImportThroughMenu(p, "shapes.eps");
    ASSERT_EQ(Describe(pres_CurrentScene(p)->drawing), "group of 3 paths\n");
    HandlesOff(p);
    // PostScript points of the file (y up from the box's bottom, the box
    // 200 points high), colour.
    std::vector<Probe> probes = {{90, 20, 0xFF0000}, {50, 50, 0x0000FF}, {150, 100, 0xFFFFFF}, {30, 75, 0xFFFFFF}};
    for (Probe& pr : probes) {
        pr.x = 72 + pr.x;
        pr.y = 72 + (200 - pr.y);
    }
    ExpectAreaColours(Window(p), probes);
}

// An imported picture shows in the editor's drawing area: its rectangle
// at one inch from the page's top left corner holds the picture, stretched
// to the rectangle at the window's zoom and upright.
TEST_F(Import, ImportedPictureShowsInTheEditorWindow) {
    // 40 x 30 pixels: the top half green, the bottom half red on the left
    // and blue on the right.
    std::string ppm = "P6\n40 30\n255\n";
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++)
            ppm += y < 15 ? std::string("\x00\xff\x00", 3)
                          : x < 20 ? std::string("\xff\x00\x00", 3) : std::string("\x00\x00\xff", 3);
    Write("photo.ppm", ppm);
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    ImportThroughMenu(p, "photo.ppm");
    ASSERT_EQ(Describe(pres_CurrentScene(p)->drawing), "picture 40x30\n");
    HandlesOff(p);
    // Drawing points of the rectangle (72..112 x 72..102, its top at 72).
    ExpectAreaColours(Window(p), {{72 + 3, 72 + 3, 0x00FF00},
                                  {72 + 37, 72 + 12, 0x00FF00},
                                  {72 + 5, 72 + 25, 0xFF0000},
                                  {72 + 36, 72 + 27, 0x0000FF},
                                  {72 + 5, 72 + 16.5f, 0xFF0000},
                                  {72 + 46, 72 + 15, 0xFFFFFF},
                                  {72 + 20, 72 + 36, 0xFFFFFF}});
}

// Pictures of other formats, written by ImageMagick, imported through
// File > Import: a picture of up to 256 colours becomes an 8-bit picture
// holding exactly its colours, one of more a 24-bit picture, and a black
// and white one a 1-bit picture; every pixel is the colour ImageMagick
// reads from the file, and stays so after saving and opening again.
TEST_F(Import, PicturesOfOtherFormatsKeepTheirColoursAndDepth) {
    std::string version;
    if (kvt::RunCommand("convert -version 2>/dev/null", &version) != 0) GTEST_SKIP() << "no ImageMagick command";
    struct Case { const char* name; int w, h, colours; int depth, map_count; };
    // colours: distinct colours in the picture (2 is black and white, -2
    // red and blue).
    const Case cases[] = {
        {"c200.pcx", 20, 15, 200, 8, 200}, {"c300.sgi", 25, 13, 300, 24, 0}, {"bw.gif", 17, 9, 2, 1, 2},
        {"rb.bmp", 9, 7, -2, 8, 2},        {"c256.tif", 16, 16, 256, 8, 256}, {"c257.miff", 19, 17, 257, 24, 0},
    };
    auto colour = [](const Case& c, int i) -> uint32_t {
        if (c.colours == 2) return (i * 7 % 3) ? 0xFFFFFF : 0;
        if (c.colours == -2) return (i % 3) ? 0xFF0000 : 0x0000FF;
        int k = i % c.colours;   // every colour used, distinct
        return uint32_t((k * 37) & 255) << 16 | uint32_t((k * 11 + (k >> 8) * 5) & 255) << 8 | uint32_t(k & 255);
    };
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    std::vector<std::vector<uint32_t>> want;
    for (const Case& c : cases) {
        std::string rgb;
        for (int i = 0; i < c.w * c.h; i++) {
            uint32_t v = colour(c, i);
            rgb += char(v >> 16);
            rgb += char(v >> 8);
            rgb += char(v);
        }
        Write("raw.rgb", rgb);
        std::string out;
        ASSERT_EQ(kvt::RunCommand("convert -size " + std::to_string(c.w) + "x" + std::to_string(c.h) + " -depth 8 rgb:" +
                                      dir_ + "/raw.rgb " + dir_ + "/" + c.name + " 2>&1",
                                  &out), 0) << out;
        // What ImageMagick reads back from the file it wrote.
        std::string back;
        ASSERT_EQ(kvt::RunCommand("convert " + dir_ + "/" + c.name + " -depth 8 rgb:- 2>/dev/null", &back), 0);
        ASSERT_EQ(back.size(), size_t(c.w * c.h * 3)) << c.name;
        std::vector<uint32_t> px;
        for (int i = 0; i < c.w * c.h; i++)
            px.push_back(uint32_t(uint8_t(back[3 * i])) << 16 | uint32_t(uint8_t(back[3 * i + 1])) << 8 | uint8_t(back[3 * i + 2]));
        want.push_back(px);
        ImportThroughMenu(p, c.name);
    }
    auto check = [&](Scene* scene, const char* when) {
        ASSERT_NE(scene, nullptr);
        std::vector<DrawObject*> objects = Objects(scene->drawing);
        ASSERT_EQ(objects.size(), sizeof cases / sizeof cases[0]) << when;
        for (size_t k = 0; k < objects.size(); k++) {
            const Case& c = cases[k];
            SCOPED_TRACE(std::string(c.name) + " " + when);
            const RenderAttrs* r = objects[k]->attrs->render_attrs;
            ASSERT_EQ(r->fill_paint.kind, PAINT_IMAGE);
            const pmap* pic = r->fill_paint.u.image->raster;
            ASSERT_EQ(pmap_Ready(pic), 0);
            ASSERT_EQ(pic->width, c.w);
            ASSERT_EQ(pic->height, c.h);
            EXPECT_EQ(pic->depth, c.depth);
            if (c.depth == 8) {
                ASSERT_NE(pic->cmap, nullptr);
                EXPECT_EQ(pic->cmap->count, c.map_count);
            }
            for (int y = 0; y < c.h; y++)
                for (int x = 0; x < c.w; x++) {
                    int pr, pg, pb;
                    pmap_PixelRGB(pic, x, y, &pr, &pg, &pb);
                    ASSERT_EQ(uint32_t(pr) << 16 | uint32_t(pg) << 8 | uint32_t(pb), want[k][size_t(y * c.w + x)])
                        << x << "," << y;
                }
        }
    };
    check(pres_CurrentScene(p), "imported");
    // Saved under a name, closed and opened again.
    GlxDialog* w = Window(p);
    Post([this] {
        GlxDialog* d = ft_SaveAsDialog();
        ASSERT_TRUE(glx_WindowIsOpen(&d->window));
        TypeAndGo(d, dir_);
        TypeAndGo(d, "pictures.zeb");
    });
    glx_IssueCommand(&w->window.object, glx_InternTag("C_MB_FIL_SAVE"), nullptr);
    ASSERT_EQ(::access((dir_ + "/pictures.zeb").c_str(), F_OK), 0);
    ASSERT_EQ(app_ClosePresentation(p), 1);
    Presentation* other = NewPresentation();
    glx_IssueCommand(&Window(other)->window.object, glx_InternTag("C_MB_FIL_OPEN"), nullptr);
    GlxDialog* od = ft_OpenDialog();
    TypeAndGo(od, dir_);
    TypeAndGo(od, "pictures.zeb");
    Presentation* back = pres_Current();
    ASSERT_NE(back, other);
    check(pres_FirstScene(back), "reopened");
}

// An imported text shows upright in the editor's drawing area: its lines
// run downwards from the frame's top, so the wide first line's ink lies
// above the narrow second line's, and both lie in the frame's upper part.
TEST_F(Import, ImportedTextShowsUprightInTheEditorWindow) {
    Write("wide.txt", "WWWWWWWWWWWW\ni\n");
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    AnswerEncoding("ascii");
    ImportThroughMenu(p, "wide.txt");
    std::vector<DrawObject*> objects = Objects(pres_CurrentScene(p)->drawing);
    ASSERT_EQ(objects.size(), 1u);
    HandlesOff(p);
    float b[4];
    ASSERT_EQ(ob_ModelBounds(objects[0], b), 0);
    // Drawing points, y down from the page's top: the frame is b[0]..b[2] by
    // b[1]..b[3].  For each ink row, how far right its ink reaches.
    std::vector<std::pair<float, float>> rows;   // (y, rightmost ink x)
    for (float y = b[1]; y <= b[3]; y += 0.5f) {
        float right = -1;
        for (float x = b[0]; x <= b[2]; x += 0.5f) {
            uint32_t c = shelltest::AreaColourAt(Window(p), x, y);
            if (c != 0xFFFFFF && c != 0xBAD && c != 0xDEAD && (c & 0xFF) < 0x80) right = x;
        }
        if (right >= 0) rows.push_back({y, right});
    }
    ASSERT_FALSE(rows.empty()) << "no ink in the text's frame";
    float top = rows.front().first, bottom = rows.back().first, mid = (top + bottom) / 2;
    float reach_above = 0, reach_below = 0;
    for (auto& [y, right] : rows) (y < mid ? reach_above : reach_below) = std::max(y < mid ? reach_above : reach_below, right);
    EXPECT_GT(reach_above, reach_below + 20) << "the wide first line is drawn above the narrow second";
    EXPECT_LT(top - b[1], (b[3] - b[1]) / 2) << "the text starts at the frame's top";
}

namespace {

bool HaveTool(const char* name) { return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0; }

// A picture of Ghostscript's read as RGB rows (through ImageMagick's PPM).
struct GsPicture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};
bool GsRender(const std::string& eps, const std::string& prelude, int llx, int lly, int w, int h, GsPicture* out) {
    std::string dir = eps.substr(0, eps.rfind('/'));
    std::string ps = dir + "/render.ps", png = dir + "/render.png", ppm = dir + "/render.ppm";
    FILE* f = std::fopen(ps.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "%%!PS\n%s\n%d %d translate\n(%s) run\n", prelude.c_str(), -llx, -lly, eps.c_str());
    std::fclose(f);
    std::string cmd = "gs -q -dSAFER --permit-file-read='" + eps + "' -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -g" +
                      std::to_string(w) + "x" + std::to_string(h) + " -sOutputFile='" + png + "' '" + ps +
                      "' > /dev/null 2>&1 && convert '" + png + "' '" + ppm + "'";
    if (std::system(cmd.c_str()) != 0) return false;
    FILE* p = std::fopen(ppm.c_str(), "rb");
    if (!p) return false;
    int maxv = 0;
    bool ok = std::fscanf(p, "P6 %d %d %d", &out->w, &out->h, &maxv) == 3 && std::fgetc(p) != EOF;
    out->px.assign(size_t(out->w) * size_t(out->h), 0);
    for (size_t i = 0; ok && i < out->px.size(); i++) {
        int r = std::fgetc(p), g = std::fgetc(p), b = std::fgetc(p);
        ok = b != EOF;
        out->px[i] = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
    std::fclose(p);
    return ok;
}

bool Ink(uint32_t c) {
    if (c == 0xBAD || c == 0xDEAD) return false;
    int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    return r < 200 || g < 200 || b < 200;
}

// A click of the first button at (x, y) in window coordinates,
// as the user makes it: the press and the release each from a timer of
// their own, so that the editor's wait for the release receives it.
void ClickInWindow(GlxDialog* d, int x, int y) {
    struct Step {
        GlxDialog* d;
        GlxInputEvent e;
        GlxTimer* timer;
        GlxTimer* next;
        bool done;
    } steps[2] = {};
    for (int i = 0; i < 2; i++) {
        steps[i].d = d;
        steps[i].e.type = i == 0 ? GLX_INPUT_BUTTON_DOWN : GLX_INPUT_BUTTON_UP;
        steps[i].e.x = x;
        steps[i].e.y = y;
        steps[i].e.click_count = 1;
        steps[i].timer = glx_TimerCreate();
    }
    steps[0].next = steps[1].timer;
    auto fire = [](GlxTimer*, void* data) {
        auto* st = static_cast<Step*>(data);
        if (st->next) glx_TimerStart(st->next);
        glx_WindowSimulateInput(&st->d->window, &st->e);
        st->done = true;
    };
    for (Step& st : steps) glx_TimerInit(st.timer, 0, 3 * 1000000L, false, fire, &st);
    glx_TimerStart(steps[0].timer);
    bool done = kvt::WaitUntil("the click's release", [&] {
        glx_EventProcessPending();
        return steps[1].done;
    }, kvt::kWaitLimitMs, 500);
    for (Step& st : steps) glx_TimerDestroy(st.timer);
    EXPECT_TRUE(done);
}

}  // namespace

// EPS files of real producers (a graphviz graph, a gnuplot plot, and the
// plot through Ghostscript's eps2write) imported through File > Import: the import is one group, which a click on any of
// its shapes selects whole, and its text shows where Ghostscript shows it.  Ghostscript renders each file twice, with and
// without its text (show and its kin emptied); where the two differ is
// the text.  On a grid of 4-point cells, every text cell of Ghostscript's
// picture must hold ink in the editor's picture of the import.
TEST_F(Import, EpsOfGraphvizAndGnuplotKeepTheirTextAsGhostscriptShowsIt) {
    if (!HaveTool("gs") || !HaveTool("dot") || !HaveTool("gnuplot") || !HaveTool("convert"))
        GTEST_SKIP() << "needs gs, dot (graphviz), gnuplot and convert (imagemagick)";
    Write("graph.dot", "digraph G { Alpha -> Beta; Alpha -> Gamma; Beta -> Delta; Gamma -> Delta; }\n");
    Write("plot.gp", "set terminal postscript eps\nset output '" + dir_ +
                         "/plot.eps'\nset key top right\nplot [0:10] sin(x) title 'sine', cos(x) title 'cosine'\n");
    std::string out;
    ASSERT_EQ(std::system(("dot -Teps '" + dir_ + "/graph.dot' -o '" + dir_ + "/graph.eps'").c_str()), 0);
    ASSERT_EQ(std::system(("cd '" + dir_ + "' && gnuplot plot.gp").c_str()), 0);
    // The plot again as Ghostscript's eps2write writes it (its fonts
    // embedded as Type 1 programs, the page read as PDF objects).
    ASSERT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=eps2write -sOutputFile='" + dir_ +
                           "/plot_eps2write.eps' '" + dir_ + "/plot.eps' > /dev/null 2>&1")
                              .c_str()),
              0);
    const char* no_text =
        "/show { pop } bind def /ashow { pop pop pop } bind def /widthshow { pop pop pop pop } bind def "
        "/awidthshow { pop pop pop pop pop pop } bind def /kshow { pop pop } bind def "
        "/xshow { pop pop } bind def /yshow { pop pop } bind def /xyshow { pop pop } bind def";
    for (const char* name : {"graph.eps", "plot.eps", "plot_eps2write.eps"}) {
        SCOPED_TRACE(name);
        std::string eps = dir_ + "/" + name;
        double box[4];
        ASSERT_EQ(psi_BoundingBox(eps.c_str(), box), 0);
        int llx = int(std::floor(box[0])), lly = int(std::floor(box[1]));
        int w = int(std::ceil(box[2])) - llx, h = int(std::ceil(box[3])) - lly;
        GsPicture full, bare;
        ASSERT_TRUE(GsRender(eps, "", llx, lly, w, h, &full));
        ASSERT_TRUE(GsRender(eps, no_text, llx, lly, w, h, &bare));

        Presentation* p = NewPresentation();
        ASSERT_NE(p, nullptr);
        ImportThroughMenu(p, name);
        std::vector<DrawObject*> objects = Objects(pres_CurrentScene(p)->drawing);
        ASSERT_EQ(objects.size(), 1u) << Describe(pres_CurrentScene(p)->drawing);
        EXPECT_EQ(objects[0]->kind, OB_KIND_GROUP);
        // A press on any shape of the import takes the whole group: every
        // member's outermost owner is the group.
        auto* members = static_cast<GroupKindData*>(objects[0]->kind_data);
        ASSERT_TRUE(members && members->member_list);
        for (Ll2Node* n = members->member_list->head; n; n = n->next)
            EXPECT_EQ(ve_OutermostAncestor(static_cast<DrawObject*>(n->data)), objects[0]);
        float b[4];
        ASSERT_EQ(ob_ModelBounds(objects[0], b), 0);
        // The drawing point of a PostScript point: the box's top left lands
        // at the insertion point (72, 72).
        float m[6], inverse[6];
        ASSERT_EQ(view_AreaMatrix(Window(p), m, inverse), 0);
        GlxDialogItem* item = glx_DialogFindItemNamed(Window(p), "E_DR");
        ASSERT_NE(item, nullptr);
        GlxRect wr;
        glx_ItemGetWindowRect(item, &wr);
        GlxImage* backing = glx_ItemBackingImage(item);
        ASSERT_NE(backing, nullptr);
        auto area = [&](double x, double y) -> uint32_t {
            double px = 72 + x, py = 72 + (h - y);
            int dx = int(m[0] * px + m[2] * py + m[4]), dy = int(m[1] * px + m[3] * py + m[5]);
            if (dx < 0 || dy < 0 || dx >= wr.w || dy >= wr.h) return 0xBAD;
            return glx_ImagePixelRGB(backing, wr.x + dx, wr.y + dy) & 0xFFFFFF;
        };
        const int cell = 4;
        int text_cells = 0, shown = 0, ink_cells = 0, drawn = 0;
        std::string missing, missing_marks;
        for (int cy = 0; cy + cell <= h; cy += cell)
            for (int cx = 0; cx + cell <= w; cx += cell) {
                int differ = 0;
                for (int y = cy; y < cy + cell; y++)
                    for (int x = cx; x < cx + cell; x++) differ += full.at(x, y) != bare.at(x, y) && Ink(full.at(x, y));
                int marked = 0;
                for (int y = cy; y < cy + cell; y++)
                    for (int x = cx; x < cx + cell; x++) marked += Ink(full.at(x, y));
                if (marked < 3) continue;
                bool ink = false;
                // Ghostscript's rows run from the top; the cell and a point
                // around it, as fonts differ a little.
                for (double y = cy - 1; y <= cy + cell + 1 && !ink; y += 0.5)
                    for (double x = cx - 1; x <= cx + cell + 1 && !ink; x += 0.5) ink = Ink(area(x, h - y));
                ink_cells++;
                drawn += ink;
                if (!ink && missing_marks.size() < 200)
                    missing_marks += " (" + std::to_string(cx) + "," + std::to_string(cy) + ")";
                if (differ < 3) continue;
                text_cells++;
                if (ink) shown++;
                else if (missing.size() < 200) missing += " (" + std::to_string(cx) + "," + std::to_string(cy) + ")";
            }
        EXPECT_GT(text_cells, 20) << "Ghostscript shows the file's text";
        // A click on one of the imported shapes (nothing selected before)
        // selects the whole import.
        Vrect* drawing = pres_CurrentScene(p)->drawing;
        for (int i = 0; i < 100 && ve_SelectionCount(drawing) > 0; i++)
            ve_DeselectObject(drawing, ve_SelectionFirst(drawing), 1);
        ASSERT_EQ(ve_SelectionCount(drawing), 0);
        // A point of the page on a member (the editor's own hit test), in
        // the window.
        int at_x = -1, at_y = -1;
        for (float y = b[1]; y < b[3] && at_x < 0; y += 2)
            for (float x = b[0]; x < b[2] && at_x < 0; x += 2) {
                const float pt[2] = {x, y};
                DrawObject* hit = ve_ObjectAt(drawing, pt, 0.5f);
                if (!hit) continue;
                EXPECT_EQ(ve_OutermostAncestor(hit), objects[0]);
                at_x = wr.x + int(std::lround(m[0] * x + m[2] * y + m[4]));
                at_y = wr.y + int(std::lround(m[1] * x + m[3] * y + m[5]));
            }
        ASSERT_GE(at_x, 0) << "no shape of the import under any point";
        ClickInWindow(Window(p), at_x, at_y);
        EXPECT_EQ(ve_SelectionCount(drawing), 1);
        EXPECT_EQ(ve_SelectionFirst(drawing), objects[0]);
        EXPECT_GE(shown * 100, text_cells * 90) << shown << " of " << text_cells << " text cells hold ink; missing:"
                                                << missing;
        // Every other mark too (lines, the plot's key, the graph's arrows).
        EXPECT_GE(drawn * 100, ink_cells * 95) << drawn << " of " << ink_cells << " marked cells hold ink; missing:"
                                               << missing_marks;
        p->modified = 0;
        ASSERT_EQ(app_ClosePresentation(p), 1);
    }
}

namespace {

// File > Import while the master view shows in the window that showed the
// editor (View > Master, no new activation of the window): the picture
// goes onto the master, which every scene shows; back in the editor, the
// next import goes onto the current scene.
TEST_F(Import, ImportInTheMasterViewPlacesThePictureOnTheMaster) {
    std::string ppm = "P6\n8 6\n255\n";
    for (int i = 0; i < 8 * 6; i++) ppm += std::string("\x00\x80\x00", 3);
    Write("logo.ppm", ppm);
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    Scene* master = p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
    ASSERT_NE(master, nullptr);
    Scene* scene = pres_CurrentScene(p);
    GlxDialog* editor = Window(p);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(editor), glx_InternTag("VIEW_MASTER")));
    glx_EventProcessPending();
    ASSERT_EQ(app_CurrentViewKind(), VIEW_KIND_MASTER);
    auto pictures = [](Vrect* v) {
        int n = 0;
        std::string d = Describe(v);
        for (size_t at = d.find("picture 8x6"); at != std::string::npos; at = d.find("picture 8x6", at + 1)) n++;
        return n;
    };
    int on_master = pictures(master->drawing);
    ImportThroughMenu(p, "logo.ppm");
    EXPECT_EQ(pictures(master->drawing), on_master + 1) << "the master takes the picture";
    EXPECT_EQ(scene->drawing ? pictures(scene->drawing) : 0, 0) << "the scene does not";

    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(Window(p)), glx_InternTag("VIEW_EDITOR")));
    glx_EventProcessPending();
    ASSERT_EQ(app_CurrentViewKind(), VIEW_KIND_EDITOR);
    ImportThroughMenu(p, "logo.ppm");
    EXPECT_EQ(pictures(scene->drawing), 1) << "the editor's scene takes the next";
    EXPECT_EQ(pictures(master->drawing), on_master + 1);
}

}  // namespace

namespace {
// A picture imported with the sorter the active view lands on the current
// scene, which the editor never opened (no drawing yet): the scene shows it
// in the editor, and a save and a reopen through the dialogs keep it.
TEST_F(Import, PictureImportedInTheSorterIsKeptBySaveAndReopen) {
    std::string ppm = "P6\n8 6\n255\n";
    for (int i = 0; i < 8 * 6; i++) ppm += std::string("\x00\x80\x00", 3);
    Write("logo.ppm", ppm);
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    GlxDialog* editor = Window(p);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(editor), glx_InternTag("VIEW_SORTER")));
    glx_EventProcessPending();
    ASSERT_EQ(app_CurrentViewKind(), VIEW_KIND_SORTER);
    Scene* scene = pres_CurrentScene(p);
    ASSERT_NE(scene, nullptr);
    ImportThroughMenu(p, "logo.ppm");
    ASSERT_NE(scene->drawing, nullptr);
    EXPECT_EQ(Describe(scene->drawing), "picture 8x6\n");

    GlxDialog* w = Window(p);
    Post([this] {
        GlxDialog* d = ft_SaveAsDialog();
        ASSERT_TRUE(glx_WindowIsOpen(&d->window));
        TypeAndGo(d, dir_);
        TypeAndGo(d, "sorted.zeb");
    });
    glx_IssueCommand(&w->window.object, glx_InternTag("C_MB_FIL_SAVE"), nullptr);
    ASSERT_EQ(::access((dir_ + "/sorted.zeb").c_str(), F_OK), 0);
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(Window(p)), glx_InternTag("VIEW_EDITOR")));
    glx_EventProcessPending();
    ASSERT_EQ(app_ClosePresentation(p), 1);

    Presentation* other = NewPresentation();
    glx_IssueCommand(&Window(other)->window.object, glx_InternTag("C_MB_FIL_OPEN"), nullptr);
    GlxDialog* od = ft_OpenDialog();
    TypeAndGo(od, dir_);
    TypeAndGo(od, "sorted.zeb");
    Presentation* back = pres_Current();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back, other);
    Scene* s = pres_FirstScene(back);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->drawing, nullptr);
    EXPECT_EQ(Describe(s->drawing), "picture 8x6\n");
}

// File > Save Palette over the open presentation's own file, the question
// to replace it answered Yes: the file holds the palette, and File > Save
// then puts the presentation back with its picture, which it still read
// from the file it opened (the palette written into that file in place
// left the picture unreadable, and every later save failed).
TEST_F(Import, SavePaletteOverTheOpenFileKeepsThePresentationsPicturesForItsNextSave) {
    std::string ppm = "P6\n8 6\n255\n";
    for (int i = 0; i < 8 * 6; i++) ppm += std::string("\x30\x00\xa0", 3);
    Write("logo.ppm", ppm);
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    ImportThroughMenu(p, "logo.ppm");
    auto save_as = [this](const char* name) {
        Post([this, name] {
            GlxDialog* d = ft_SaveAsDialog();
            ASSERT_TRUE(glx_WindowIsOpen(&d->window));
            TypeAndGo(d, dir_);
            TypeAndGo(d, name);
        });
    };
    save_as("own.zeb");
    glx_IssueCommand(&Window(p)->window.object, glx_InternTag("C_MB_FIL_SAVE"), nullptr);
    ASSERT_EQ(::access((dir_ + "/own.zeb").c_str(), F_OK), 0);
    ASSERT_EQ(app_ClosePresentation(p), 1);
    // Opened again, the picture is read from the file when it is wanted.
    Presentation* other = NewPresentation();
    glx_IssueCommand(&Window(other)->window.object, glx_InternTag("C_MB_FIL_OPEN"), nullptr);
    GlxDialog* od = ft_OpenDialog();
    TypeAndGo(od, dir_);
    TypeAndGo(od, "own.zeb");
    Presentation* back = pres_Current();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back, other);
    save_as("own.zeb");
    g_asked.clear();
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(Window(back)), glx_InternTag("SAVE_COLOR")));
    glx_EventProcessPending();
    EXPECT_TRUE(Asked("FT1000")) << "the question to replace the file";
    {
        FILE* f = std::fopen((dir_ + "/own.zeb").c_str(), "rb");
        ASSERT_TRUE(f);
        Palette* pal = pres_PaletteFileRead(f);
        std::fclose(f);
        EXPECT_NE(pal, nullptr) << "the file holds the palette";
        if (pal) {
            glx_StringFree(pal->name);
            glx_MemFree(pal);
        }
    }
    back->modified = back->changed = 1;
    g_asked.clear();
    glx_IssueCommand(&Window(back)->window.object, glx_InternTag("C_MB_FIL_SAVE"), nullptr);
    glx_EventProcessPending();
    EXPECT_TRUE(g_asked.empty()) << g_asked.front() << ": " << g_last_text;
    EXPECT_EQ(back->modified, 0);
    ASSERT_EQ(app_ClosePresentation(back), 1);
    glx_IssueCommand(&Window(other)->window.object, glx_InternTag("C_MB_FIL_OPEN"), nullptr);
    od = ft_OpenDialog();
    TypeAndGo(od, dir_);
    TypeAndGo(od, "own.zeb");
    Presentation* again = pres_Current();
    ASSERT_NE(again, other);
    Scene* s = pres_FirstScene(again);
    ASSERT_TRUE(s && s->drawing);
    EXPECT_NE(Describe(s->drawing).find("picture 8x6"), std::string::npos) << Describe(s->drawing);
}
}  // namespace

namespace {

// The text colour well follows the selection: a click on a shape without
// text shows the colour new text gets, the style sheet's default text
// colour.
TEST_F(Import, TextWellShowsTheStyleColourForAShapeWithoutText) {
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    Scene* s = pres_CurrentScene(p);
    ASSERT_TRUE(s && s->drawing);
    ASSERT_TRUE(p->style && p->style->sheet && p->style->sheet->char_defaults);
    Vrect* v = s->drawing;
    DrawObject* o = ob_rf_New(300, 250, 120, 80, 0, nullptr, v->obm);
    ColorValue green{};
    clr_SetRGB(&green, 0x20, 0xA0, 0x40);
    ob_SetAttrs(o, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &green, 0);
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    ASSERT_EQ(vr_AddObjects(v, l, 1), 0);
    ll2_destroy(l, nullptr, nullptr);
    glx_EventProcessPending();
    GlxDialog* w = Window(p);
    ASSERT_NE(w, nullptr);
    float m[6], inverse[6];
    ASSERT_EQ(view_AreaMatrix(w, m, inverse), 0);
    GlxRect wr;
    glx_ItemGetWindowRect(glx_DialogFindItemNamed(w, "E_DR"), &wr);
    const float px = 360, py = 290;
    ClickInWindow(w, wr.x + int(std::lround(m[0] * px + m[2] * py + m[4])),
                  wr.y + int(std::lround(m[1] * px + m[3] * py + m[5])));
    ASSERT_TRUE(kvt::RunLoopUntil("the shape selected", [&] { return ve_SelectionCount(v) == 1; }));
    const ColorValue* shown = app_WellColour("E_TB_TEXT_COLOR");
    ASSERT_NE(shown, nullptr) << "the text well shows no colour";
    uint8_t r1, g1, b1, r2, g2, b2;
    ASSERT_EQ(clr_ToRGB(shown, &r1, &g1, &b1), 0);
    ASSERT_EQ(clr_ToRGB(&p->style->sheet->char_defaults->color, &r2, &g2, &b2), 0);
    EXPECT_EQ((r1 << 16) | (g1 << 8) | b1, (r2 << 16) | (g2 << 8) | b2);
}

// The fill well beside the font box colours the fill of the selection with
// the colour it shows: a shape without a fill and one with a gradient both
// get a solid fill of that colour (the well took their fills away), and a
// shape with a solid fill selected puts its colour into the well, whose
// cell then shows it.
TEST_F(Import, FillWellColoursTheSelectionWithTheColourItShows) {
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    Scene* s = pres_CurrentScene(p);
    ASSERT_TRUE(s && s->drawing);
    Vrect* v = s->drawing;
    ColorValue green{}, red{}, blue{};
    clr_SetRGB(&green, 0x20, 0xA0, 0x40);
    clr_SetRGB(&red, 0xD0, 0x10, 0x10);
    clr_SetRGB(&blue, 0x10, 0x10, 0xD0);
    GradientFill grad{};
    grad.steps = 16;
    grad.start = red;
    grad.end = blue;
    DrawObject* hollow = ob_rf_New(100, 100, 120, 80, 0, nullptr, v->obm);
    DrawObject* solid = ob_rf_New(300, 100, 120, 80, 0, nullptr, v->obm);
    DrawObject* graded = ob_rf_New(500, 100, 120, 80, 0, nullptr, v->obm);
    ob_SetAttrs(hollow, int(AT_FILL_KIND), int(PAINT_HOLLOW), 0);
    ob_SetAttrs(solid, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &green, 0);
    ob_SetAttrs(graded, int(AT_GRAD_FILL), &grad, 0);
    Ll2List* l = ll2_create();
    for (DrawObject* o : {hollow, solid, graded}) ll2_append(l, o);
    ASSERT_EQ(vr_AddObjects(v, l, 1), 0);
    ll2_destroy(l, nullptr, nullptr);
    glx_EventProcessPending();
    GlxDialog* w = Window(p);
    ASSERT_NE(w, nullptr);
    float m[6], inverse[6];
    ASSERT_EQ(view_AreaMatrix(w, m, inverse), 0);
    GlxRect wr;
    glx_ItemGetWindowRect(glx_DialogFindItemNamed(w, "E_DR"), &wr);
    auto select = [&](DrawObject* o, float px, float py) {
        ClickInWindow(w, wr.x + int(std::lround(m[0] * px + m[2] * py + m[4])),
                      wr.y + int(std::lround(m[1] * px + m[3] * py + m[5])));
        return kvt::RunLoopUntil("the shape selected",
                                 [&] { return ve_SelectionCount(v) == 1 && ve_IsSelected(v, o); });
    };
    GlxDialogItem* cells = glx_DialogFindItemNamed(w, "E_TB_COLORS");
    ASSERT_NE(cells, nullptr);
    GlxRect cr;
    glx_ItemGetWindowRect(cells, &cr);
    const int fill_x = cr.x + 26 + 13, fill_y = cr.y + cr.h / 2;
    auto shown = [&] {
        glx_EventProcessPending();
        GlxImage* shot = glx_WindowSnapshot(&w->window);
        uint32_t rgb = glx_ImagePixelRGB(shot, fill_x, fill_y);
        glx_ImageDestroy(shot);
        return rgb;
    };
    auto fill_of = [](DrawObject* o, uint32_t* rgb) {
        int32_t kind = -2;
        ColorValue c{};
        ob_GetAttr(o, int(AT_FILL_KIND), &kind, int(AT_FILL_COLOR), &c, 0);
        uint8_t r = 0, g = 0, b = 0;
        if (kind == PAINT_SOLID && clr_ToRGB(&c, &r, &g, &b) == 0) *rgb = (uint32_t(r) << 16) | (g << 8) | b;
        return kind;
    };
    const uint32_t at_start = shown();
    ASSERT_TRUE(select(hollow, 100, 140));   // on its outline: it has no inside
    EXPECT_EQ(shown(), at_start) << "a shape without a fill leaves the well's colour";
    ClickInWindow(w, fill_x, fill_y);
    uint32_t rgb = 0;
    EXPECT_EQ(fill_of(hollow, &rgb), PAINT_SOLID) << "the well took the fill away";
    EXPECT_EQ(rgb, at_start);

    ASSERT_TRUE(select(solid, 360, 140));
    EXPECT_EQ(shown(), 0x20A040u) << "the well shows the selected shape's fill";
    ASSERT_TRUE(select(graded, 560, 140));
    ClickInWindow(w, fill_x, fill_y);
    EXPECT_EQ(fill_of(graded, &rgb), PAINT_SOLID);
    EXPECT_EQ(rgb, 0x20A040u);

    // The window of a presentation made now shows the same colour in its
    // cell: the one a click there applies.
    Presentation* other = NewPresentation();
    ASSERT_NE(other, nullptr);
    GlxDialog* ow = Window(other);
    ASSERT_NE(ow, nullptr);
    GlxDialogItem* other_cells = glx_DialogFindItemNamed(ow, "E_TB_COLORS");
    ASSERT_NE(other_cells, nullptr);
    glx_ItemGetWindowRect(other_cells, &cr);
    glx_EventProcessPending();
    GlxImage* shot = glx_WindowSnapshot(&ow->window);
    EXPECT_EQ(glx_ImagePixelRGB(shot, cr.x + 26 + 13, cr.y + cr.h / 2), 0x20A040u)
        << "a new window's fill cell shows the well's colour";
    glx_ImageDestroy(shot);
}

}  // namespace

// The first File > Import while the master view shows in the window: the
// picture shows on the master at once, without leaving the view.
TEST_F(Import, FirstImportIntoTheMasterViewShowsAtOnce) {
    std::string ppm = "P6\n40 30\n255\n";
    for (int i = 0; i < 40 * 30; i++) ppm += std::string("\x00\xff\x00", 3);
    Write("green.ppm", ppm);
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    Scene* master = p->style->sheet->scene_master;
    // A master without a drawing, as one read from a file that holds none.
    const PresDrawingHooks* dh = pres_DrawingHooks();
    if (master->scene_object) dh->scene_object_destroy(master->scene_object, master->drawing);
    master->scene_object = nullptr;
    if (master->drawing) dh->vrect_destroy(master->drawing);
    master->drawing = nullptr;
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(Window(p)), glx_InternTag("VIEW_MASTER")));
    glx_EventProcessPending();
    ASSERT_EQ(app_CurrentViewKind(), VIEW_KIND_MASTER);
    ImportThroughMenu(p, "green.ppm");
    ASSERT_NE(master->drawing, nullptr);
    sel_list_update(master->drawing, 1);
    glx_EventProcessPending();
    ExpectAreaColours(Window(p), {{72 + 3, 72 + 3, 0x00FF00}, {72 + 37, 72 + 27, 0x00FF00}});
    ASSERT_TRUE(glx_MenuClickEntry(glx_DialogGetMenuBar(Window(p)), glx_InternTag("VIEW_EDITOR")));
    glx_EventProcessPending();
    EXPECT_EQ(app_CurrentViewKind(), VIEW_KIND_EDITOR);
}

// The importers' calls on a view window look up the current presentation's
// window of that view kind and change nothing: no window opens or closes,
// the view, the current scene and the modified flag stay; without a
// current presentation nothing is looked up.
TEST_F(Import, ViewWindowCallsOnlyLookUpTheWindow) {
    Presentation* p = NewPresentation();
    ASSERT_NE(p, nullptr);
    GlxDialog* editor = Window(p);
    ASSERT_NE(editor, nullptr);
    const int kind = app_CurrentViewKind();
    Scene* scene = pres_CurrentScene(p);
    const int modified = p->modified;
    DocWindow* editing = app_ViewWindow(p, kind);
    ASSERT_NE(editing, nullptr);
    g_looked_up.clear();
    pres_ViewWindowItemCall(kind, glx_InternTag("VIEW_SORTER"));
    pres_ViewWindow(VIEW_KIND_SORTER);
    glx_EventProcessPending();
    ASSERT_EQ(g_looked_up.size(), 2u);
    EXPECT_EQ(g_looked_up[0].pres, p);
    EXPECT_EQ(g_looked_up[0].kind, kind);
    EXPECT_EQ(g_looked_up[0].window, editing);
    EXPECT_EQ(g_looked_up[1].pres, p);
    EXPECT_EQ(g_looked_up[1].kind, VIEW_KIND_SORTER);
    EXPECT_EQ(g_looked_up[1].window, nullptr);
    EXPECT_EQ(pres_Current(), p);
    EXPECT_EQ(app_CurrentViewKind(), kind);
    EXPECT_EQ(app_ViewWindow(p, VIEW_KIND_SORTER), nullptr);
    EXPECT_EQ(Window(p), editor);
    EXPECT_EQ(pres_CurrentScene(p), scene);
    EXPECT_EQ(p->modified, modified);
    EXPECT_TRUE(g_asked.empty());

    ASSERT_EQ(app_ClosePresentation(p), 1);
    ASSERT_EQ(pres_Current(), nullptr);
    g_looked_up.clear();
    pres_ViewWindow(VIEW_KIND_EDITOR);
    pres_ViewWindowItemCall(VIEW_KIND_EDITOR, nullptr);
    EXPECT_TRUE(g_looked_up.empty());
}
