// The text pages in the running program: the Text menu opens the bullets,
// paragraph and text attribute windows, which show the current bullet's
// values; typing into their fields and pressing Apply (with the host's own
// simulated clicks and keys) changes the bullet's style and text; a bad
// value shows its notice.  The glyph chooser, opened from the bullets
// page, shows the level's font and frames the level's glyph alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "document/pres_model.h"
#include "common/kv_wait.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_textpages.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "kit/glx_image.h"
#include "text/font_desc.h"
#include "text/font_driver.h"
#include "text/txt_layout.h"
#include "text/txt_pages.h"
#include "text/txt_record.h"
#include "views/outline.h"

namespace {

int RunProgram(void (*arm)()) {
    pid_t pid = fork();
    if (pid == 0) {
        alarm(kvt::ScaledSeconds(120));
        char* argv[] = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
        AppOptions opts;
        app_Start(2, argv, &opts);
        arm();
        app_RunLoop();
        app_Shutdown(&opts);
        _exit(77);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFSIGNALED(st)) return -1000 - WTERMSIG(st);
    return WEXITSTATUS(st);
}

GlxDialog* MainWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

void Menu(const char* command) {
    GlxDialog* w = MainWindow();
    if (!w || !glx_MenuClickEntry(glx_DialogGetMenuBar(w), glx_InternTag(command))) _exit(81);
    glx_EventProcessPending();
}

void Send(GlxDialog* d, int type, int x, int y, int key = 0) {
    GlxInputEvent e{};
    e.type = type;
    e.x = x;
    e.y = y;
    e.key = key;
    glx_WindowSimulateInput(&d->window, &e);
}

void Click(GlxDialog* d, const char* tag) {
    GlxDialogItem* it = glx_DialogFindItemNamed(d, tag);
    if (!it) _exit(82);
    GlxRect r;
    glx_ItemGetWindowRect(it, &r);
    // Near the left edge: a check box takes clicks on its box and label only.
    Send(d, GLX_INPUT_BUTTON_DOWN, r.x + 8, r.y + r.h / 2);
    Send(d, GLX_INPUT_BUTTON_UP, r.x + 8, r.y + r.h / 2);
    glx_EventProcessPending();
}

void KeyOn(GlxDialog* d, const char* tag, int key) {
    GlxRect r;
    glx_ItemGetWindowRect(glx_DialogFindItemNamed(d, tag), &r);
    Send(d, GLX_INPUT_KEY_DOWN, r.x + 8, r.y + r.h / 2, key);
    glx_EventProcessPending();
}

// Clicks into a field, clears it with the keyboard and types the text.
void TypeInto(GlxDialog* d, const char* tag, const char* text) {
    Click(d, tag);
    GlxDialogItem* it = glx_DialogFindItemNamed(d, tag);
    GlxRect r;
    glx_ItemGetWindowRect(it, &r);
    int x = r.x + r.w / 2, y = r.y + r.h / 2;
    Send(d, GLX_INPUT_KEY_DOWN, x, y, GLX_KEY_END);
    for (int i = 0; i < 12; i++) Send(d, GLX_INPUT_KEY_DOWN, x, y, GLX_KEY_BACKSPACE);
    for (const char* c = text; *c; c++) Send(d, GLX_INPUT_KEY_DOWN, x, y, *c);
    glx_EventProcessPending();
}

std::string FieldText(GlxDialog* d, const char* tag) {
    GlxChar* t = glx_TextItemGetText(glx_DialogFindItemNamed(d, tag));
    std::string s = t ? glx_StringToStd(t) : "";
    glx_StringFree(t);
    return s;
}

std::vector<std::string> g_notices;
Bullet* g_bullet = nullptr;
SceneChart* g_chart = nullptr;

}  // namespace

TEST(ShellTextPages, MenuOpensThePagesAndTheirFieldsApplyToTheCurrentBullet) {
    int rc = RunProgram([] {
        msg_SetObserver([](const char* tag, const GlxChar*, int, int) -> int {
            g_notices.push_back(tag);
            return 1;
        });
        kvt::When("the presentation window is open", [] { return MainWindow() && glx_WindowIsOpen(&MainWindow()->window); }, [] {
            Presentation* p = pres_Current();
            Scene* s = p ? pres_CurrentScene(p) : nullptr;
            if (!s) _exit(60);
            g_chart = pres_ChartNew(CHART_BULLETS, 0);
            AddChartToSlide(p, g_chart, s, nullptr, 0);
            g_bullet = pres_BulletNew(2);
            pres_InsertBullet(p, g_bullet, g_chart, nullptr, 0);
            pres_SetCurrentBullet(p, g_bullet);

            // Text > Bullets...: the current chart's level of the bullet.
            Menu("BULLET_OPTIONS");
            GlxDialog* bu = app_TextPageDialog(APP_PAGE_BULLETS);
            if (!bu || !glx_WindowIsOpen(&bu->window)) _exit(61);
            if (bu_PageMode() != 1) _exit(62);
            if (FieldText(bu, "BU_LEVEL") != "3") _exit(63);
            TypeInto(bu, "BU_PTSIZE", "30");
            Click(bu, "BU_APPLY");
            auto** own = static_cast<BulletGlyph**>(g_chart->body);
            if (!own || !own[2] || own[2]->font.size != 30) _exit(64);
            if (FieldText(bu, "BU_PTSIZE") != "30") _exit(65);
            // "No bullet" chosen with the keyboard in the style list sets
            // paragraph level 0 on the chart's bullets of the level; the
            // character bullet sets 1 again.
            if (glx_ListGetSelection(glx_DialogFindItemNamed(bu, "BU_STYLE")) != 1) _exit(74);
            KeyOn(bu, "BU_STYLE", GLX_KEY_UP);
            if (bu_PageKind() != 0 || txt_ParaAttrsAt(g_bullet->text, 0, nullptr)->level != 0) _exit(75);
            KeyOn(bu, "BU_STYLE", GLX_KEY_DOWN);
            if (bu_PageKind() != 1 || txt_ParaAttrsAt(g_bullet->text, 0, nullptr)->level != 1) _exit(76);
            // "Character..." opens the glyph chooser; a click on the cell of
            // "A" picks it and Apply stores it as the level's bullet.
            Click(bu, "BU_CHOOSE_GLYPH");
            GlxDialog* chooser = gl_OpenChooser();
            if (!chooser || !glx_WindowIsOpen(&chooser->window)) _exit(57);
            GlxDialogItem* cells = glx_DialogFindItemNamed(chooser, "GL_CHARS");
            if (!cells) _exit(78);
            int W = cells->rect.w / 16, H = cells->rect.h / 16;
            Send(chooser, GLX_INPUT_BUTTON_DOWN, cells->rect.x + 4 + W + W / 2,
                 cells->rect.y + cells->rect.h - H + 4 - 4 * H + H / 2);
            glx_EventProcessPending();
            if (glx_WindowIsOpen(&chooser->window) || bu_ChosenGlyph() != 'A') _exit(79);
            Click(bu, "BU_APPLY");
            if (!own[2]->chars || own[2]->chars[0] != u'A' || own[2]->kind != 0) _exit(80);

            // The colour row: a click on the red cell colours the level's
            // bullet and the swatch shows it.
            GlxDialogItem* colours = glx_DialogFindItemNamed(bu, "BU_COLORS");
            if (!colours || !glx_DialogItemIsActive(colours)) _exit(88);
            GlxRect cr;   // the row lies in the notebook's bullets section
            glx_ItemGetWindowRect(colours, &cr);
            Send(bu, GLX_INPUT_BUTTON_DOWN, cr.x + 2 * 20 + 10, cr.y + 10);
            Send(bu, GLX_INPUT_BUTTON_UP, cr.x + 2 * 20 + 10, cr.y + 10);
            glx_EventProcessPending();
            uint8_t shown[3] = {0, 0, 0};
            bu_PageColor(shown);
            if (shown[0] != 0xC0 || shown[1] != 0 || shown[2] != 0) _exit(89);
            if (!own[2]->color) _exit(90);
            if (glx_ColorToRGB24(own[2]->color) != 0xC00000u) _exit(91);

            // The chooser closes when the notebook turns to another section
            // (Text > Paragraph... shows the paragraph section).
            Click(bu, "BU_CHOOSE_GLYPH");
            chooser = gl_OpenChooser();
            if (!chooser || !glx_WindowIsOpen(&chooser->window)) _exit(92);
            Menu("C_MB_TXT_PARA");
            if (app_TextPageDialog(APP_PAGE_PARA) != bu) _exit(93);
            if (glx_WindowIsOpen(&chooser->window)) _exit(94);

            // Text > Paragraph...: the space above reaches the bullet's text.
            Menu("C_MB_TXT_PARA");
            GlxDialog* pg = app_TextPageDialog(APP_PAGE_PARA);
            if (!pg || !glx_WindowIsOpen(&pg->window)) _exit(66);
            TypeInto(pg, "PG_SPACE_ABOVE", "12");
            Click(pg, "PG_APPLY");
            if (txt_ParaAttrsAt(g_bullet->text, 0, nullptr)->space_above != 12.0f) _exit(67);
            // A spacing that is no number shows its notice and keeps the value.
            float below = txt_ParaAttrsAt(g_bullet->text, 0, nullptr)->space_below;
            TypeInto(pg, "PG_SPACE_BELOW", "wide");
            Click(pg, "PG_APPLY");
            if (g_notices.empty() || g_notices.back() != "PARA1001") _exit(68);
            if (txt_ParaAttrsAt(g_bullet->text, 0, nullptr)->space_below != below) _exit(69);

            // Justification chosen in the paragraph window with the
            // keyboard reaches the bullet's text; the Text menu's entry too.
            GlxDialogItem* just = glx_DialogFindItemNamed(pg, "PG_JUST");
            if (!just || !glx_ItemIsEnabled(just)) _exit(84);
            KeyOn(pg, "PG_JUST", GLX_KEY_DOWN);   // Left -> Centre
            KeyOn(pg, "PG_JUST", GLX_KEY_DOWN);   // Centre -> Right
            if (txt_ParaAttrsAt(g_bullet->text, 0, nullptr)->justification != 1) _exit(85);
            Menu("C_MB_TXT_JUST_CENTR");
            if (txt_ParaAttrsAt(g_bullet->text, 0, nullptr)->justification != 2) _exit(86);
            if (glx_ListGetSelection(just) != 1) _exit(87);

            // Text > Attributes...: size and underline of the whole text.
            Menu("C_MB_TXT_ATRB");
            GlxDialog* at = app_TextPageDialog(APP_PAGE_ATTR);
            if (!at || !glx_WindowIsOpen(&at->window)) _exit(70);
            TypeInto(at, "TEXT_DIA_SIZE", "28");
            Click(at, "TEXT_DIA_APPLY");
            if (txt_CharAttrsAt(g_bullet->text, 0, nullptr)->font.size != 28) _exit(71);
            Click(at, "TEXT_DIA_UNDERLINE");
            if (!(txt_CharAttrsAt(g_bullet->text, 0, nullptr)->flags & TXT_UNDERLINE)) _exit(72);
            if (!glx_ToggleGetValue(glx_DialogFindItemNamed(at, "TEXT_DIA_UNDERLINE"))) _exit(73);

            pres_ClearModified(p);
            Menu("C_MB_FIL_EXIT");
        });
    });
    EXPECT_EQ(rc, 0);
}

// Text > Attributes...: the face and size fields list the faces and the
// first face's sizes; the text colour and shadow colour rows colour the
// current bullet's text and its shadow, and their first cells take them
// away.
TEST(ShellTextPages, AttributeWindowListsFacesAndSizesAndSetsColours) {
    int rc = RunProgram([] {
        msg_SetObserver([](const char* tag, const GlxChar*, int, int) -> int {
            g_notices.push_back(tag);
            return 1;
        });
        kvt::When("the presentation has a current scene", [] { return pres_Current() && pres_CurrentScene(pres_Current()); }, [] {
            Presentation* p = pres_Current();
            Scene* s = pres_CurrentScene(p);
            g_chart = pres_ChartNew(CHART_BULLETS, 0);
            AddChartToSlide(p, g_chart, s, nullptr, 0);
            g_bullet = pres_BulletNew(0);
            pres_InsertBullet(p, g_bullet, g_chart, nullptr, 0);
            GlxChar word[] = u"Word";
            txt_InsertString(g_bullet->text, 0, word, 0, 2);
            pres_SetCurrentBullet(p, g_bullet);
            Menu("C_MB_TXT_ATRB");
            GlxDialog* at = app_TextPageDialog(APP_PAGE_ATTR);
            if (!at || !glx_WindowIsOpen(&at->window)) _exit(60);
            // The lists.
            int32_t faces = 0;
            FontFace* list = font_FaceList(&faces);
            GlxDialogItem* face = glx_DialogFindItemNamed(at, "TEXT_DIA_FONT");
            GlxDialogItem* size = glx_DialogFindItemNamed(at, "TEXT_DIA_SIZE");
            if (!face || !size) _exit(61);
            if (faces < 1 || glx_ListCount(face) != faces) _exit(62);
            GlxChar* first = glx_ListGetString(face, 0);
            bool same = first && glx_StringToStd(first) == glx_StringToStd(list[0].name);
            glx_StringFree(first);
            if (!same) _exit(63);
            if (glx_ListCount(size) != list[0].size_count) _exit(64);
            GlxChar* eight = glx_ListGetString(size, 0);
            same = eight && glx_StringToStd(eight) == " 8";
            glx_StringFree(eight);
            if (!same) _exit(65);
            // A size still typed into the listed field applies.
            TypeInto(at, "TEXT_DIA_SIZE", "28");
            Click(at, "TEXT_DIA_APPLY");
            if (txt_CharAttrsAt(g_bullet->text, 0, nullptr)->font.size != 28) _exit(66);
            // The colour rows: none, black, white, red (0xC00000), ...
            auto cell = [&](const char* row, int i) {
                GlxDialogItem* it = glx_DialogFindItemNamed(at, row);
                if (!it || !glx_ItemIsShown(it)) _exit(67);
                GlxRect r;
                glx_ItemGetWindowRect(it, &r);
                Send(at, GLX_INPUT_BUTTON_DOWN, r.x + i * 20 + 10, r.y + 10);
                Send(at, GLX_INPUT_BUTTON_UP, r.x + i * 20 + 10, r.y + 10);
                glx_EventProcessPending();
            };
            ColorValue red{};
            pres_ColorSetRGB(&red, 0xC0, 0, 0);
            // The cell a row shows selected: its colour now (-1 none).
            auto shown = [&](const char* row) {
                int r = -1, c = -1;
                if (!glx_PaletteGetSelection(glx_DialogFindItemNamed(at, row), &r, &c)) return -1;
                return c;
            };
            cell("TEXT_DIA_COLORS", 3);
            if (!pres_ColorEqual(&txt_CharAttrsAt(g_bullet->text, 0, nullptr)->color, &red)) _exit(68);
            if (shown("TEXT_DIA_COLORS") != 3 || shown("TEXT_DIA_SHADOW_COLORS") != 0) _exit(72);
            cell("TEXT_DIA_SHADOW_COLORS", 3);
            const ShadowRecord* sh = txt_CharAttrsAt(g_bullet->text, 0, nullptr)->shadow;
            if (!sh || !pres_ColorEqual(&sh->color, &red)) _exit(69);
            if (shown("TEXT_DIA_SHADOW_COLORS") != 3 || shown("TEXT_DIA_COLORS") != 3) _exit(73);
            cell("TEXT_DIA_SHADOW_COLORS", 0);
            if (txt_CharAttrsAt(g_bullet->text, 0, nullptr)->shadow) _exit(70);
            if (shown("TEXT_DIA_SHADOW_COLORS") != 0) _exit(74);
            // A text colour the row does not offer selects no cell; no
            // colour at all selects "none".
            ColorValue grey{};
            pres_ColorSetRGB(&grey, 0x55, 0x55, 0x55);
            txt_AttrCommand(TA_COLOR, 1, &grey);
            if (shown("TEXT_DIA_COLORS") != -1) _exit(75);
            cell("TEXT_DIA_COLORS", 0);
            if (!(txt_CharAttrsAt(g_bullet->text, 0, nullptr)->flags & TXT_NO_COLOR)) _exit(76);
            if (shown("TEXT_DIA_COLORS") != 0) _exit(77);
            // A style set from the Text menu shows on the open window.
            Menu("C_MB_TXT_STYL_BOLD");
            if (!(txt_CharAttrsAt(g_bullet->text, 0, nullptr)->font.style & 1)) _exit(78);
            if (!glx_ToggleGetValue(glx_DialogFindItemNamed(at, "TEXT_DIA_BOLD"))) _exit(79);
            if (glx_ToggleGetValue(glx_DialogFindItemNamed(at, "TEXT_DIA_NORMAL"))) _exit(80);
            if (!cmd_IsAvailable("TEXT_DIA_COLOR") || !cmd_IsAvailable("TEXT_DIA_SHADOW_COLOR")) _exit(71);
            pres_ClearModified(p);
            Menu("C_MB_FIL_EXIT");
        });
    });
    EXPECT_EQ(rc, 0);
}

// Text > Text Attributes...: a rise beyond any page (a number typed huge,
// or not finite) shows its notice and puts the rise back; one in measure
// applies.  The outliner lays out a text of any rise (one read from a
// file may hold what the window refuses): a rise of billions of points
// laid its line out past what an int holds.
TEST(ShellTextPages, AttributeWindowRefusesARiseBeyondAnyPage) {
    int rc = RunProgram([] {
        msg_SetObserver([](const char* tag, const GlxChar*, int, int) -> int {
            g_notices.push_back(tag);
            return 1;
        });
        kvt::When("the presentation has a current scene", [] { return pres_Current() && pres_CurrentScene(pres_Current()); }, [] {
            Presentation* p = pres_Current();
            g_chart = pres_ChartNew(CHART_BULLETS, 0);
            AddChartToSlide(p, g_chart, pres_CurrentScene(p), nullptr, 0);
            g_bullet = pres_BulletNew(0);
            pres_InsertBullet(p, g_bullet, g_chart, nullptr, 0);
            GlxChar word[] = u"Word";
            txt_InsertString(g_bullet->text, 0, word, 0, 2);
            pres_SetCurrentBullet(p, g_bullet);
            Menu("C_MB_TXT_ATRB");
            GlxDialog* at = app_TextPageDialog(APP_PAGE_ATTR);
            if (!at || !glx_WindowIsOpen(&at->window)) _exit(60);
            auto rise = [] { return txt_CharAttrsAt(g_bullet->text, 0, nullptr)->ascent; };
            for (const char* typed : {"8522388785", "1e308", "-40000", "-1e40"}) {
                g_notices.clear();
                TypeInto(at, "TEXT_DIA_ASCENT", typed);
                Click(at, "TEXT_DIA_APPLY");
                if (g_notices.size() != 1 || g_notices[0] != "TEXTATT1000") {
                    std::fprintf(stderr, "%s: %zu notices\n", typed, g_notices.size());
                    _exit(61);
                }
                if (rise() != 0) _exit(62);
                if (FieldText(at, "TEXT_DIA_ASCENT") != "0.0") _exit(63);
            }
            g_notices.clear();
            TypeInto(at, "TEXT_DIA_ASCENT", "-3");
            Click(at, "TEXT_DIA_APPLY");
            if (!g_notices.empty() || rise() != -3) _exit(64);
            // A rise the window would refuse, as a file may bring it.
            txt_SetAscent(g_bullet->text, 8.5e9f, 0, 4, 0);
            Menu("VIEW_OUTLINER");
            kvt::When("the outliner shows the bullet", [] {
                OutlinerState* st = ol_FindState(pres_Current());
                if (!st || !st->active || !st->lines) return false;
                for (Ll2Node* n = st->lines->head; n; n = n->next)
                    if (static_cast<OutlineLine*>(n->data)->subject == g_bullet) return true;
                return false;
            }, [] {
                ol_Layout(pres_Current());
                pres_ClearModified(pres_Current());
                Menu("C_MB_FIL_EXIT");
            });
        });
    });
    EXPECT_EQ(rc, 0);
}

// Text > Bullets...: the up and down cells beside the level, size,
// indent, spacing and start number step their fields (the size through
// the face's sizes); the look, numbering and glyph groups show, hide and
// disable themselves with the kind of bullet chosen.
TEST(ShellTextPages, BulletWindowStepsItsFieldsAndShowsTheGroupsOfItsKind) {
    int rc = RunProgram([] {
        msg_SetObserver([](const char* tag, const GlxChar*, int, int) -> int {
            g_notices.push_back(tag);
            return 1;
        });
        kvt::When("the presentation has a current scene", [] { return pres_Current() && pres_CurrentScene(pres_Current()); }, [] {
            Presentation* p = pres_Current();
            Scene* s = pres_CurrentScene(p);
            g_chart = pres_ChartNew(CHART_BULLETS, 0);
            AddChartToSlide(p, g_chart, s, nullptr, 0);
            g_bullet = pres_BulletNew(0);
            pres_InsertBullet(p, g_bullet, g_chart, nullptr, 0);
            pres_SetCurrentBullet(p, g_bullet);
            Menu("BULLET_OPTIONS");
            GlxDialog* bu = app_TextPageDialog(APP_PAGE_BULLETS);
            if (!bu || !glx_WindowIsOpen(&bu->window)) _exit(60);
            if (bu_PageKind() != 1) _exit(61);
            // The preview item is white round the preview, which stands 2
            // units inside it on the ground of where the style comes from
            // (light red: the default style): across the item's middle row,
            // 2 white pixels each side of the ground.
            {
                glx_EventProcessPending();
                GlxDialogItem* g = glx_DialogFindItemNamed(bu, "BU_GLYPH");
                GlxImage* shot = glx_WindowSnapshot(&bu->window);
                if (!g || !shot) _exit(82);
                GlxRect r;
                glx_ItemGetWindowRect(g, &r);
                auto at = [&](int x) { return glx_ImagePixelRGB(shot, x, r.y + r.h / 2) & 0xFFFFFF; };
                int first = -1, last = -1;
                for (int x = r.x - 8; x < r.x + r.w + 8; x++)
                    if (at(x) == 0xFFD9D9) {
                        if (first < 0) first = x;
                        last = x;
                    }
                const bool white = first > 0 && at(first - 1) == 0xFFFFFF && at(first - 2) == 0xFFFFFF &&
                                   at(last + 1) == 0xFFFFFF && at(last + 2) == 0xFFFFFF;
                if (!white)
                    fprintf(stderr, "the preview's ground %d-%d, beside it %06x %06x | %06x %06x\n", first, last,
                            at(first - 2), at(first - 1), at(last + 1), at(last + 2));
                glx_ImageDestroy(shot);
                if (!white || last - first + 1 != r.w - 4) _exit(82);
                // Its label is three quarters of its height.
                TextView* pv = bu_PreviewView();
                if (!pv || txt_CharAttrsAt(pv->text, 0, nullptr)->font.size != uint32_t(pv->frame_h * 3 / 4)) _exit(83);
            }
            // A cell of a stepping pair: the upper one steps up (the
            // kit's y grows upwards).
            auto step = [&](const char* palette, bool up) {
                GlxDialogItem* it = glx_DialogFindItemNamed(bu, palette);
                if (!it || !glx_ItemIsShown(it) || !glx_ItemIsEnabled(it)) _exit(62);
                GlxRect r;
                glx_ItemGetWindowRect(it, &r);
                int y = up ? r.y + 3 * r.h / 4 : r.y + r.h / 4;
                Send(bu, GLX_INPUT_BUTTON_DOWN, r.x + r.w / 2, y);
                Send(bu, GLX_INPUT_BUTTON_UP, r.x + r.w / 2, y);
                glx_EventProcessPending();
            };
            struct Row {
                const char* palette;
                const char* field;
                bool up;
                const char* want;
            };
            TypeInto(bu, "BU_PTSIZE", "12");
            TypeInto(bu, "BU_INDENT", "5");
            TypeInto(bu, "BU_SPACING", "0");
            const Row rows[] = {
                {"BU_PTSIZE_PAL", "BU_PTSIZE", true, "14"},   {"BU_PTSIZE_PAL", "BU_PTSIZE", false, "12"},
                {"BU_PTSIZE_PAL", "BU_PTSIZE", false, "10"},  {"BU_LEVEL_PAL", "BU_LEVEL", false, "1"},
                {"BU_INDENT_PAL", "BU_INDENT", true, "6"},    {"BU_INDENT_PAL", "BU_INDENT", false, "5"},
                {"BU_SPACE_PAL", "BU_SPACING", false, "0"},   {"BU_SPACE_PAL", "BU_SPACING", true, "1"},
            };
            int code = 63;
            for (const Row& r : rows) {
                step(r.palette, r.up);
                if (FieldText(bu, r.field) != r.want) {
                    fprintf(stderr, "%s %s: %s, not %s\n", r.palette, r.up ? "up" : "down",
                            FieldText(bu, r.field).c_str(), r.want);
                    _exit(code);
                }
                code++;
            }
            // The groups of each kind: character (shown first), numbered,
            // none.
            auto group = [&](const char* tag) {
                GlxDialogItem* it = glx_DialogFindItemNamed(bu, tag);
                if (!it) _exit(75);
                return glx_ItemIsShown(it) && glx_ItemIsEnabled(it);
            };
            if (!group("BU_FORMAT_CONT") || group("BU_NUMLIST_CONT") || !group("BU_BULLIST_CONT")) _exit(76);
            KeyOn(bu, "BU_STYLE", GLX_KEY_DOWN);   // numbered
            if (bu_PageKind() != 2) _exit(77);
            if (!group("BU_FORMAT_CONT") || !group("BU_NUMLIST_CONT") || group("BU_BULLIST_CONT")) _exit(78);
            TypeInto(bu, "BU_STARTNUM", "3");
            step("BU_STARTNUM_PAL", true);
            if (FieldText(bu, "BU_STARTNUM") != "4") _exit(79);
            KeyOn(bu, "BU_STYLE", GLX_KEY_UP);
            KeyOn(bu, "BU_STYLE", GLX_KEY_UP);     // no bullet
            if (bu_PageKind() != 0) _exit(80);
            if (group("BU_FORMAT_CONT") || group("BU_NUMLIST_CONT") || group("BU_BULLIST_CONT")) _exit(81);
            pres_ClearModified(p);
            Menu("C_MB_FIL_EXIT");
        });
    });
    EXPECT_EQ(rc, 0);
}

namespace {

std::string Native(const GlxChar* s) { return s ? glx_StringToStd(s) : ""; }

// The name of the face every cell of the chooser shows, "" when they
// differ.
std::string CellFace() {
    std::string face;
    for (int i = 1; i < 256; i++) {
        TextView* v = gl_Cell(i);
        CharAttrs* a = v ? txt_CharAttrsAt(v->text, 0, nullptr) : nullptr;
        std::string f = a && a->font.face ? Native(a->font.face->name) : "?";
        if (i > 1 && f != face) return "";
        face = f;
    }
    return face;
}

// The cells whose frame is drawn: five points along each of the four
// frame sides (2 units wide, round the cell) are black in the chooser's
// window (a glyph's strokes cross a side at a point or two, never along it).
std::vector<int> FramedCells(GlxDialog* chooser) {
    GlxDialogItem* cells = glx_DialogFindItemNamed(chooser, "GL_CHARS");
    GlxImage* shot = glx_WindowSnapshot(&chooser->window);
    std::vector<int> framed;
    if (!cells || !shot) return {-1};
    GlxRect r;
    glx_ItemGetWindowRect(cells, &r);
    int W = r.w / 16, H = r.h / 16;
    auto black = [&](int x, int y) { return (glx_ImagePixelRGB(shot, x, y) & 0xFFFFFF) == 0; };
    for (int i = 0; i < 256; i++) {
        int x0 = r.x + 3 + (i % 16) * W, y0 = r.y + r.h - H + 3 - (i / 16) * H;
        bool all = true;
        for (int k = 1; k <= 5 && all; k++) {
            int dx = W * k / 6, dy = H * k / 6;
            all = black(x0, y0 + dy) && black(x0 + W, y0 + dy) && black(x0 + dx, y0) && black(x0 + dx, y0 + H);
        }
        if (all) framed.push_back(i);
    }
    glx_ImageDestroy(shot);
    return framed;
}

}  // namespace

TEST(ShellTextPages, GlyphChooserShowsTheLevelsFontAndFramesItsGlyph) {
    int rc = RunProgram([] {
        msg_SetObserver([](const char* tag, const GlxChar*, int, int) -> int {
            g_notices.push_back(tag);
            return 1;
        });
        kvt::When("the presentation has a current scene", [] { return pres_Current() && pres_CurrentScene(pres_Current()); }, [] {
            Presentation* p = pres_Current();
            Scene* s = p ? pres_CurrentScene(p) : nullptr;
            if (!s) _exit(60);
            g_chart = pres_ChartNew(CHART_BULLETS, 0);
            AddChartToSlide(p, g_chart, s, nullptr, 0);
            g_bullet = pres_BulletNew(0);
            pres_InsertBullet(p, g_bullet, g_chart, nullptr, 0);
            pres_SetCurrentBullet(p, g_bullet);
            Menu("BULLET_OPTIONS");
            GlxDialog* bu = app_TextPageDialog(APP_PAGE_BULLETS);
            if (!bu || !glx_WindowIsOpen(&bu->window)) _exit(61);
            if (bu_PageKind() != 1) _exit(62);
            // The level's glyph, as the page's preview shows it.
            TextRecord* label = bu_PreviewView()->text;
            int glyph = label->length > 1 ? txt_GetChars(label, 0, 1)[0] & 0xFF : 0;
            if (glyph == 0) _exit(63);
            // "Character...": the cells in the level's font, the frame on
            // the level's glyph and on no other cell.
            Click(bu, "BU_CHOOSE_GLYPH");
            GlxDialog* chooser = gl_OpenChooser();
            if (!chooser || !glx_WindowIsOpen(&chooser->window)) _exit(64);
            glx_EventProcessPending();
            std::string font = FieldText(bu, "BU_FONT");
            if (font.empty() || CellFace() != font) {
                std::fprintf(stderr, "page font %s, cells %s\n", font.c_str(), CellFace().c_str());
                _exit(65);
            }
            std::vector<int> framed = FramedCells(chooser);
            if (framed != std::vector<int>{glyph}) {
                std::fprintf(stderr, "glyph %d, framed %zu cells, first %d\n", glyph, framed.size(),
                             framed.empty() ? -1 : framed[0]);
                _exit(66);
            }
            // Another font typed on the page and applied: the open
            // chooser's cells show it.
            std::string other;
            int32_t count = 0;
            FontFace* faces = font_FaceList(&count);
            for (int32_t i = 0; i < count && other.empty(); i++)
                if (Native(faces[i].name) != font) other = Native(faces[i].name);
            if (other.empty()) _exit(67);
            TypeInto(bu, "BU_FONT", other.c_str());
            Click(bu, "BU_APPLY");
            glx_EventProcessPending();
            if (FieldText(bu, "BU_FONT") != other || CellFace() != other) {
                std::fprintf(stderr, "typed %s, page %s, cells %s\n", other.c_str(), FieldText(bu, "BU_FONT").c_str(),
                             CellFace().c_str());
                _exit(68);
            }
            // A cell picked moves the frame there once applied.
            if (!glx_WindowIsOpen(&chooser->window)) Click(bu, "BU_CHOOSE_GLYPH");
            GlxDialogItem* cells = glx_DialogFindItemNamed(chooser, "GL_CHARS");
            int W = cells->rect.w / 16, H = cells->rect.h / 16;
            int pick = glyph == 'A' ? 'B' : 'A';
            Send(chooser, GLX_INPUT_BUTTON_DOWN, cells->rect.x + 4 + (pick % 16) * W + W / 2,
                 cells->rect.y + cells->rect.h - H + 4 - (pick / 16) * H + H / 2);
            glx_EventProcessPending();
            Click(bu, "BU_APPLY");
            Click(bu, "BU_CHOOSE_GLYPH");
            chooser = gl_OpenChooser();
            glx_EventProcessPending();
            framed = FramedCells(chooser);
            if (framed != std::vector<int>{pick}) {
                std::fprintf(stderr, "picked %d (chosen %d, highlighted %d), framed %zu cells, first %d\n", pick,
                             bu_ChosenGlyph(), bu_HighlightedGlyph(), framed.size(), framed.empty() ? -1 : framed[0]);
                _exit(69);
            }
            pres_ClearModified(p);
            Menu("C_MB_FIL_EXIT");
        });
    });
    EXPECT_EQ(rc, 0);
}
