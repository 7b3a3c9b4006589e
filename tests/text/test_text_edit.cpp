// Editing through text views: hit testing and character points, caret
// movement by character, word and line, mouse selection by click count,
// typing and the editing keys, the double-byte input fix, clips and the
// clipboard.  Uses the fixed-metric faces of test_text_layout.cpp: letters
// 9 wide at 18 points, blanks 4.5, lines 20 apart (ascent 16.4 with the
// line spacing, descent 3.6).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kit/glx.h"
#include "kit/glx_clipboard.h"
#include "kit/glx_event.h"
#include "kit/glx_ui.h"
#include "kit/glx_draw.h"
#include "kit/glx_image.h"
#include "kit/glx_dialog.h"
#include "kit/glx_object.h"
#include "kit/glx_window.h"
#include "text/txt_layout.h"
#include "text/txt_internal.h"
#include "text/txt_edit_internal.h"
#include "core/private_dir.h"
#include "core/undo.h"

namespace {
TextRecord* Make(const char16_t* s) {
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, s, 1, 2);
    return t;
}

std::u16string Text(TextRecord* t) { return std::u16string(txt_GetChars(t, 0, t->length), size_t(t->length)); }

GlxInputEvent Key(int key, int mods = 0) {
    GlxInputEvent e{};
    e.type = GLX_INPUT_KEY_DOWN;
    e.key = key;
    e.modifiers = mods;
    return e;
}

GlxInputEvent Click(float x, float y, int clicks = 1, int mods = 0, int type = GLX_INPUT_BUTTON_DOWN) {
    GlxInputEvent e{};
    e.type = type;
    e.x = int(x);
    e.y = int(y);
    e.click_count = clicks;
    e.modifiers = mods;
    return e;
}

void Type(TextView* v, const std::u16string& s) {
    for (char16_t c : s) {
        GlxInputEvent e = c == u'\n' ? Key(GLX_KEY_RETURN) : Key(c);
        txt_ViewInput(v, &e);
    }
}

// A view over a text, laid out, at (0, 0) with room for many lines.
struct Fixture {
    TextRecord* t;
    TextView* v;
    explicit Fixture(const char16_t* s, float w = 200) {
        t = Make(s);
        v = txt_ViewNew(t, 0, 0, w, 400);
        txt_ViewLayout(v, 0);
    }
    ~Fixture() {
        txt_ViewFree(v);
        txt_Free(t);
    }
    // The baseline of line i in view coordinates.
    float Baseline(int i) {
        auto* line = static_cast<TextBox*>(ll2_nth(v->layout->children, i)->data);
        return v->frame_y + v->layout->y + line->y;
    }
};
}  // namespace

TEST(TextHit, PositionsAndPointsAgree) {
    Fixture f(u"ab cd ef\nghi");
    // Every position's leading edge hits that position again.
    for (int32_t p = 0; p < f.t->length - 1; p++) {
        float x = 0, y = 0;
        ASSERT_NE(txt_ViewCharPoint(f.v, p, &x, &y, 0), nullptr) << p;
        EXPECT_EQ(txt_ViewHitTest(f.v, x + 0.5f, y + 2, 0, 0), p) << p;
    }
    // Rounding: the right half of "b" puts the caret after it.
    float y0 = f.Baseline(0) + 2;
    float bx = 1 + 10 + 9;   // inset + indent + "a"
    EXPECT_EQ(txt_ViewHitTest(f.v, bx + 2, y0, 0, 1), 1);
    EXPECT_EQ(txt_ViewHitTest(f.v, bx + 7, y0, 0, 1), 2);
    // Below every line: before the final newline.
    EXPECT_EQ(txt_ViewHitTest(f.v, 5, -50, 0, 1), f.t->length - 1);
    // Right of a line's end (on the line): that line's last position, by
    // the line hit of the neighbouring-text rule.
    EXPECT_EQ(txt_ViewPosAtPoint(f.v, 190, f.Baseline(0), 0, 1, 1), 8);
}

TEST(TextCaret, MovesByCharacterWordAndLine) {
    // A point on the edge between two boxes belongs to the first.
    Fixture f(u"ab cd ef\ng jklmn op");
    txt_ViewSetCaret(f.v, 4, 0);
    struct Case { int key; int mods; int32_t expect; } cases[] = {
        {GLX_KEY_LEFT, 0, 3},
        {GLX_KEY_RIGHT, 0, 4},
        {GLX_KEY_RIGHT, GLX_MOD_CONTROL, 8},     // past the end of the next word
        {GLX_KEY_LEFT, GLX_MOD_CONTROL, 6},      // the start of the word before
        {GLX_KEY_DOWN, 0, 15},                   // the same place on the next line: "n"
        {GLX_KEY_UP, 0, 5},                      // back up: the blank before "ef"
        {GLX_KEY_END, 0, 8},
        {GLX_KEY_HOME, 0, 0},
        {GLX_KEY_LEFT, 0, 0},                    // nothing before 0
        {GLX_KEY_UP, 0, 0},                      // no line above
        {GLX_KEY_END, GLX_MOD_CONTROL, 19},
        {GLX_KEY_RIGHT, 0, 19},                  // never past the final newline
        {'a', GLX_MOD_ALT, 9},                   // start of line
        {'e', GLX_MOD_ALT, 19},                  // end of line
    };
    for (const auto& c : cases) {
        GlxInputEvent e = Key(c.key, c.mods);
        txt_ViewInput(f.v, &e);
        EXPECT_EQ(f.v->caret, c.expect) << c.key << " " << c.mods;
    }
    EXPECT_EQ(txt_ActiveView(), f.v);
}

// A caret key drops the selection and moves the caret from where it
// stands, Shift held or not: the mouse selects, the keys only move.
TEST(TextCaret, CaretKeysDropTheSelectionWithShiftOrWithout) {
    Fixture f(u"ab cd ef");
    struct Case { int key; int mods; int32_t from, caret; } cases[] = {
        {GLX_KEY_LEFT, GLX_MOD_SHIFT, 5, 4},
        {GLX_KEY_LEFT, 0, 5, 4},
        {GLX_KEY_RIGHT, GLX_MOD_SHIFT, 5, 6},
        {GLX_KEY_RIGHT, GLX_MOD_SHIFT | GLX_MOD_CONTROL, 1, 5},   // past the next word
        {GLX_KEY_END, GLX_MOD_SHIFT, 5, 8},
        {GLX_KEY_HOME, GLX_MOD_SHIFT, 5, 0},
    };
    for (const auto& c : cases) {
        txt_ViewSetCaret(f.v, c.from, 0);
        txt_SetSelection(f.t, 2, 3);
        ASSERT_NE(f.v->sel_anchor, -1);
        GlxInputEvent e = Key(c.key, c.mods);
        txt_ViewInput(f.v, &e);
        EXPECT_EQ(f.v->caret, c.caret) << c.key << " " << c.mods;
        EXPECT_EQ(f.t->sel_anchor, -1) << c.key << " " << c.mods;
        EXPECT_EQ(f.v->sel_anchor, -1) << c.key << " " << c.mods;
    }
    // Backspace after Shift+Left deletes the one character before the
    // caret, not a selection.
    txt_ViewSetCaret(f.v, 8, 0);
    for (int i = 0; i < 2; i++) {
        GlxInputEvent e = Key(GLX_KEY_LEFT, GLX_MOD_SHIFT);
        txt_ViewInput(f.v, &e);
    }
    GlxInputEvent del = Key(GLX_KEY_BACKSPACE);
    txt_ViewInput(f.v, &del);
    EXPECT_EQ(Text(f.t), u"ab cdef\n");
}

TEST(TextMouse, ClickCountsSelectCharactersWordsAndParagraphs) {
    Fixture f(u"ab cde fg\nhij");
    txt_InsertRun(f.t, 9, TXT_RUN_PARA, 0);
    float y = f.Baseline(0) + 2;
    float in_cde = 1 + 10 + 18 + 4.5f + 12;   // inside "cde"
    struct Case { int clicks; int32_t anchor, end; } cases[] = {{2, 3, 5}, {3, 0, 9}};
    for (const auto& c : cases) {
        GlxInputEvent e = Click(in_cde, y, c.clicks);
        txt_ViewInput(f.v, &e);
        EXPECT_EQ(f.v->sel_anchor, c.anchor) << c.clicks;
        EXPECT_EQ(f.v->sel_end, c.end) << c.clicks;
    }
    // A single click places the caret and clears the selection; a drag
    // selects from there; a shift-click extends from the anchor.
    GlxInputEvent down = Click(1 + 10 + 9 + 1, y, 1);
    txt_ViewInput(f.v, &down);
    EXPECT_EQ(f.v->sel_anchor, -1);
    EXPECT_EQ(f.v->caret, 1);
    GlxInputEvent drag = Click(1 + 10 + 18 + 4.5f + 9 + 1, y, 1, 0, GLX_INPUT_DRAG);
    txt_ViewInput(f.v, &drag);
    EXPECT_EQ(f.t->sel_anchor, 1);
    EXPECT_EQ(f.t->sel_end, 4);
    GlxInputEvent shift = Click(1 + 10 + 1, f.Baseline(1) + 2, 1, GLX_MOD_SHIFT);
    txt_ViewInput(f.v, &shift);
    EXPECT_EQ(f.t->sel_anchor, 1);
    EXPECT_EQ(f.t->sel_end, 10);
    // Two views: activating the second deactivates the first and clears
    // its selection.
    Fixture g(u"other");
    txt_ViewSetCaret(g.v, 1, 0);
    EXPECT_EQ(txt_ActiveView(), g.v);
    EXPECT_FALSE(f.v->flags & TV_ACTIVE);
    EXPECT_EQ(f.t->sel_anchor, -1);
}

TEST(TextKeys, TypingAndEditingKeys) {
    Fixture f(u"");
    txt_ViewSetCaret(f.v, 0, 0);
    Type(f.v, u"ab cd");
    EXPECT_EQ(Text(f.t), u"ab cd\n");
    GlxInputEvent bs = Key(GLX_KEY_BACKSPACE);
    txt_ViewInput(f.v, &bs);
    EXPECT_EQ(Text(f.t), u"ab c\n");
    // Return splits the paragraph; Shift+Return only breaks the line.
    Type(f.v, u"\n");
    GlxInputEvent soft = Key(GLX_KEY_RETURN, GLX_MOD_SHIFT);
    txt_ViewInput(f.v, &soft);
    Type(f.v, u"x");
    EXPECT_EQ(Text(f.t), u"ab c\n\nx\n");
    EXPECT_EQ(txt_ParagraphStart(f.t, 7), 5);   // the line break left one paragraph
    EXPECT_EQ(txt_ParagraphStart(f.t, 4), 0);
    // Alt+v then Alt+b types "b"; Alt+a at position 0 types nothing.
    GlxInputEvent lit = Key('v', GLX_MOD_ALT), b = Key('b', GLX_MOD_ALT);
    txt_ViewInput(f.v, &lit);
    txt_ViewInput(f.v, &b);
    EXPECT_EQ(Text(f.t), u"ab c\n\nxb\n");
    txt_ViewSetCaret(f.v, 0, 0);
    GlxInputEvent home = Key('a', GLX_MOD_ALT);
    txt_ViewInput(f.v, &home);
    EXPECT_EQ(Text(f.t), u"ab c\n\nxb\n");
    // The layout followed every change.
    TextView* full = txt_ViewNew(f.t, 0, 0, 200, 400);
    txt_ViewLayout(full, 0);
    EXPECT_EQ(full->layout->children->count, f.v->layout->children->count);
    txt_ViewFree(full);
}

TEST(TextKeys, CommandPrefixChangesTheSelection) {
    struct Case { uint32_t size; char16_t key; uint32_t expect; } cases[] = {
        {12, u'+', 13}, {12, u'-', 11}, {10, u'<', 10}, {12, u'>', 22},
    };
    for (const auto& c : cases) {
        Fixture f(u"abc");
        txt_SetSize(f.t, c.size, 0, f.t->length, 2);
        txt_ViewSetCaret(f.v, 1, 0);
        txt_SetSelection(f.t, 0, 2);
        GlxInputEvent esc = Key(GLX_KEY_ESCAPE), k = Key(c.key);
        txt_ViewInput(f.v, &esc);
        txt_ViewInput(f.v, &k);
        EXPECT_EQ(txt_CharAttrsAt(f.t, 1, nullptr)->font.size, c.expect) << char(c.key);
        EXPECT_EQ(Text(f.t), u"abc\n");
    }
    // Without a selection, Escape r makes the next typed character red.
    Fixture f(u"ab");
    txt_ViewSetCaret(f.v, 2, 0);
    GlxInputEvent esc = Key(GLX_KEY_ESCAPE), r = Key('r');
    txt_ViewInput(f.v, &esc);
    txt_ViewInput(f.v, &r);
    Type(f.v, u"c");
    int R = 0, G = 0, B = 0;
    ASSERT_EQ(pres_ColorToRGB(&txt_CharAttrsAt(f.t, 2, nullptr)->color, &R, &G, &B), 0);
    EXPECT_EQ(R, 255);
    EXPECT_EQ(G, 0);
    ASSERT_EQ(pres_ColorToRGB(&txt_CharAttrsAt(f.t, 0, nullptr)->color, &R, &G, &B), 0);
    EXPECT_EQ(R, 0);
    // The Alt moves only move the caret: Escape r, then Alt+b, and the
    // character typed there is red; a selection stays through Alt+f.
    Fixture g(u"ab");
    txt_ViewSetCaret(g.v, 2, 0);
    GlxInputEvent back = Key('b', GLX_MOD_ALT), fwd = Key('f', GLX_MOD_ALT);
    txt_ViewInput(g.v, &esc);
    txt_ViewInput(g.v, &r);
    txt_ViewInput(g.v, &back);
    EXPECT_EQ(g.v->caret, 1);
    Type(g.v, u"c");
    EXPECT_EQ(Text(g.t), u"acb\n");
    ASSERT_EQ(pres_ColorToRGB(&txt_CharAttrsAt(g.t, 1, nullptr)->color, &R, &G, &B), 0);
    EXPECT_EQ(R, 255) << "Alt+b dropped the pending colour";
    txt_SetSelection(g.t, 0, 0);
    txt_ViewInput(g.v, &fwd);
    EXPECT_EQ(g.v->caret, 3);
    EXPECT_NE(g.t->sel_anchor, -1) << "Alt+f dropped the selection";
}

TEST(TextKeys, DoubleByteFixAcceptsEveryShiftJisPair) {
    // Pairs at the edges of the lead and trail ranges.
    const unsigned char pairs[][2] = {{0x82, 0xA0}, {0x9F, 0x7E}, {0x88, 0xFC}, {0xE0, 0x40}, {0xEA, 0xA4}};
    txt_SetDoubleByteFix(1);
    for (const auto& pr : pairs) {
        GlxChar* want = glx_ScribeToString(glx_ScribeShiftJis(pr, 2));
        ASSERT_EQ(glx_StringLength(want), 1u) << int(pr[0]) << " " << int(pr[1]);
        Fixture f(u"");
        txt_ViewSetCaret(f.v, 0, 0);
        GlxInputEvent lead = Key(pr[0]);
        txt_ViewInput(f.v, &lead);
        EXPECT_EQ(f.t->length, 1);   // the lead byte alone types nothing
        GlxInputEvent trail = Key(pr[1]);
        txt_ViewInput(f.v, &trail);
        EXPECT_EQ(Text(f.t), std::u16string(1, want[0]) + u"\n") << int(pr[0]) << " " << int(pr[1]);
        glx_StringFree(want);
    }
    // A key that cannot follow a lead clears it and is typed as it is.
    Fixture f(u"");
    txt_ViewSetCaret(f.v, 0, 0);
    GlxInputEvent lead = Key(0x82), zero = Key('0');
    txt_ViewInput(f.v, &lead);
    txt_ViewInput(f.v, &zero);
    EXPECT_EQ(Text(f.t), u"0\n");
    // A replacement character between lead and trail is typed and the lead
    // still waits for its trail.
    Fixture g(u"");
    txt_ViewSetCaret(g.v, 0, 0);
    GlxInputEvent replacement = Key(0xFFFD), trail = Key(0xA0);
    replacement.ch = 0xFFFD;
    txt_ViewInput(g.v, &lead);
    txt_ViewInput(g.v, &replacement);
    txt_ViewInput(g.v, &trail);
    const unsigned char pair[2] = {0x82, 0xA0};
    GlxChar* want = glx_ScribeToString(glx_ScribeShiftJis(pair, 2));
    ASSERT_EQ(glx_StringLength(want), 1u);
    EXPECT_EQ(Text(g.t), std::u16string(1, char16_t(0xFFFD)) + std::u16string(1, want[0]) + u"\n");
    glx_StringFree(want);
    txt_SetDoubleByteFix(0);
}

TEST(TextClip, CopyAndPasteKeepAttributes) {
    TextRecord* t = Make(u"abcdef");
    ColorValue red{};
    pres_ColorSetRGB(&red, 255, 0, 0);
    txt_SetColor(t, &red, 2, 3, 2);   // "cde" red
    // A range starting inside a run gets a copy of that run at 0.
    TextClip* c = txt_CopyRange(t, 3, 2);
    ASSERT_NE(c->run_head, nullptr);
    EXPECT_EQ(c->run_head->position, 0u);
    EXPECT_TRUE(pres_ColorEqual(&static_cast<CharAttrs*>(c->run_head->attrs)->color, &red));
    // Pasted at the start, "de" stays red and "abc..." keeps its colour.
    txt_PasteClip(t, 0, c, 2);
    EXPECT_EQ(Text(t), u"deabcdef\n");
    EXPECT_TRUE(pres_ColorEqual(&txt_CharAttrsAt(t, 1, nullptr)->color, &red));
    EXPECT_FALSE(pres_ColorEqual(&txt_CharAttrsAt(t, 2, nullptr)->color, &red));
    // The runs stay sound: the record's gapless copy passes the checks a
    // text read from a file must pass.
    TextRecord* sound = txt_CopyText(t);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(txt_CheckRecord(sound), 0);
    txt_Free(sound);
    txt_ClipFree(c);
    // A whole paragraph pasted into an empty text leaves one final newline.
    TextRecord* e = Make(u"");
    TextClip* para = txt_CopyRange(t, 0, t->length);
    txt_PasteClip(e, 0, para, 2);
    EXPECT_EQ(Text(e), u"deabcdef\n");
    txt_ClipFree(para);
    txt_Free(e);
    txt_Free(t);
    // A clip whose one run looks like the text it is pasted after adds no
    // run, and the run after the paste stays: "b" keeps its shadow, which
    // the look's comparison leaves out.
    TextRecord* s = Make(u"ab");
    ShadowRecord shadow{2, 2, {}};
    pres_ColorSetRGB(&shadow.color, 0, 0, 255);
    ASSERT_EQ(txt_SetShadow(s, &shadow, 1, 1, 2), 0);
    TextClip* a = txt_CopyRange(s, 0, 1);
    txt_PasteClip(s, 1, a, 2);
    EXPECT_EQ(Text(s), u"aab\n");
    EXPECT_EQ(txt_CharAttrsAt(s, 1, nullptr)->shadow, nullptr);
    ASSERT_NE(txt_CharAttrsAt(s, 2, nullptr)->shadow, nullptr) << "the character after the paste lost its shadow";
    EXPECT_EQ(txt_CharAttrsAt(s, 2, nullptr)->shadow->dx, 2u);
    txt_ClipFree(a);
    txt_Free(s);
}

TEST(TextClip, TransferFileRoundTripAndDamage) {
    TextRecord* t = Make(u"one\ntwo");
    txt_InsertRun(t, 3, TXT_RUN_PARA, 2);
    TextClip* c = txt_CopyRange(t, 1, 5);
    std::string path = testing::TempDir() + "/clip.qvt";
    ASSERT_EQ(txt_WriteClipFile(c, path.c_str()), 0);
    int st = 1;
    TextClip* back = txt_ReadClipFile(path.c_str(), &st);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(std::u16string(back->chars, size_t(back->count)), u"ne\ntw");
    EXPECT_EQ(back->run_count, c->run_count);
    for (const TextRun *a = c->run_head, *b = back->run_head; a && b; a = a->next, b = b->next) {
        EXPECT_EQ(a->kind, b->kind);
        EXPECT_EQ(a->position, b->position);
    }
    txt_ClipFree(back);
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
    // "TXCL", version 1, then the clip as record 32: its code, the counted
    // characters, then the run list (code 12) with positions from the
    // clip's start.
    const std::string head("TXCL\0\0\0\1\0\0\0\x20\1\0\0\0\x0a\0n\0e\0\n\0t\0w\0\0\0\x0c", 31);
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    int32_t runs = (uint8_t(bytes[31]) << 24) | (uint8_t(bytes[32]) << 16) | (uint8_t(bytes[33]) << 8) | uint8_t(bytes[34]);
    EXPECT_EQ(runs, c->run_count);
    // Every truncation of the file is refused without a crash or a leak.
    for (size_t len = 0; len < bytes.size(); len++) {
        TextClip* d = txt_ReadClipBytes(reinterpret_cast<const unsigned char*>(bytes.data()), len, &st);
        EXPECT_EQ(d, nullptr) << len;
        EXPECT_NE(st, 0);
    }
    // Flipped and duplicated bytes: a clip comes back whole or not at all,
    // and a clip that comes back can be pasted into a text that stays sound.
    for (size_t i = 0; i < bytes.size(); i++) {
        for (int variant = 0; variant < 2; variant++) {
            std::string m = bytes;
            if (variant == 0) m[i] = char(m[i] ^ 0x5A);
            else m.insert(i, 1, m[i]);
            TextClip* d = txt_ReadClipBytes(reinterpret_cast<const unsigned char*>(m.data()), m.size(), &st);
            EXPECT_EQ(d == nullptr, st != 0);
            if (!d) continue;
            TextRecord* into = Make(u"into");
            txt_PasteClip(into, 2, d, 2);
            EXPECT_EQ(into->length, 5 + d->count);
            txt_Free(into);
            txt_ClipFree(d);
        }
    }
    txt_ClipFree(c);
    txt_Free(t);
}

TEST(TextClip, CutThatCannotWriteKeepsTheTextAndPasteReportsDamage) {
    glx_UiStart();
    Fixture f(u"keep this");
    txt_ViewSetCaret(f.v, 0, 0);
    txt_SetSelection(f.t, 0, 3);
    txt_SetClipFilePath("/nonexistent-dir/clip.qvt");
    EXPECT_LT(txt_CutToClipboard(), 0);
    EXPECT_EQ(Text(f.t), u"keep this\n");
    std::string path = testing::TempDir() + "/clip2.qvt";
    txt_SetClipFilePath(path.c_str());
    EXPECT_EQ(txt_CutToClipboard(), 1);
    EXPECT_EQ(Text(f.t), u" this\n");
    // Paste puts it back at the caret.
    EXPECT_EQ(txt_PasteFromClipboard(), 1);
    EXPECT_EQ(Text(f.t), u"keep this\n");
    // A damaged clip on the clipboard is reported and pastes nothing.
    glx_ClipboardSetPrivate("ZEB_Kavalerion_Text", "TXCL\x00\x00", 6);
    EXPECT_LT(txt_PasteFromClipboard(), 0);
    EXPECT_EQ(Text(f.t), u"keep this\n");
    // Plain text from another program is inserted.
    glx_ClipboardClear();
    glx_ClipboardSetText(u"X");
    EXPECT_EQ(txt_PasteFromClipboard(), 1);
    EXPECT_EQ(Text(f.t).find(u'X') != std::u16string::npos, true);
}

// Copy and Cut write the transfer file only in the user's private folder,
// always as a new 0600 file, never through a link.  Another user plays
// the attacker in a shared sticky folder standing for /tmp (set as both
// the runtime and the temporary folder): a link at the old fixed name,
// the private folder's name taken by a link or by a folder of theirs, a
// link or a file of theirs at a name Copy is told to use.  Files "of
// another user" are given to the user nobody when the test runs as root.
namespace {
std::string Slurp(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "(none)";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}
void GiveAway(const std::string& path) {
    if (geteuid() == 0) {
        EXPECT_EQ(lchown(path.c_str(), 65534, 65534), 0) << path;
    }
}
struct EnvSwap {
    std::string name, old;
    bool had;
    EnvSwap(const char* n, const std::string& v) : name(n) {
        const char* o = getenv(n);
        had = o != nullptr;
        if (o) old = o;
        setenv(n, v.c_str(), 1);
    }
    ~EnvSwap() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};
}  // namespace

std::vector<std::string> g_replaced;   // refused private folders the user was told of

TEST(TextClip, TransferFileNeverGoesThroughAnotherUsersPlantings) {
    glx_UiStart();
    util_SetPrivateFolderHook([](const char* refused, const char*) { g_replaced.push_back(refused); });
    std::string shared = testing::TempDir() + "/kv-shared-" + std::to_string(getpid());
    std::filesystem::remove_all(shared);
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    std::string victim = testing::TempDir() + "/kv-victim-" + std::to_string(getpid());
    std::ofstream(victim) << "precious";
    EnvSwap runtime("XDG_RUNTIME_DIR", shared), tmp("TMPDIR", shared);
    std::string uid = std::to_string(geteuid());
    std::string mine = shared + "/kavalerion-" + uid;

    // A link at the name the clip once had in the shared folder.
    ASSERT_EQ(symlink(victim.c_str(), (shared + "/kv-text-clip-" + uid + ".qvt").c_str()), 0);
    Fixture f(u"copied words");
    txt_ViewSetCaret(f.v, 0, 0);
    txt_SetSelection(f.t, 0, 6);
    txt_SetClipFilePath(nullptr);
    EXPECT_EQ(txt_CopyToClipboard(), 1);
    EXPECT_EQ(Slurp(victim), "precious");
    const char* path = txt_ClipFilePath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path).rfind(mine + "/", 0), 0u) << path;
    struct stat st{};
    ASSERT_EQ(lstat(path, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(lstat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // Copied again: a new file at the same name, holding the new clip.
    txt_SetSelection(f.t, 7, 12);
    EXPECT_EQ(txt_CopyToClipboard(), 1);
    int st_read = -1;
    TextClip* back = txt_ReadClipFile(path, &st_read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::u16string(back->chars, size_t(back->count)), u"words");
    txt_ClipFree(back);

    // The private folder's name taken before the user came: a link to the
    // attacker's folder, then a folder of the attacker's.
    std::string theirs = shared + "/theirs";
    ASSERT_EQ(mkdir(theirs.c_str(), 0777), 0);
    for (int kind = 0; kind < 2; kind++) {
        std::filesystem::remove_all(mine);
        if (kind == 0) {
            ASSERT_EQ(symlink(theirs.c_str(), mine.c_str()), 0);
        } else {
            if (geteuid() != 0) continue;
            ASSERT_EQ(mkdir(mine.c_str(), 0777), 0);
            GiveAway(mine);
        }
        // Copy still works, in a fresh folder of the user's own beside
        // the planted one, and the user is told once; nothing goes into
        // the planted one.
        txt_SetClipFilePath(nullptr);
        g_replaced.clear();
        EXPECT_EQ(txt_CopyToClipboard(), 1) << kind;
        EXPECT_TRUE(std::filesystem::is_empty(theirs)) << kind;
        if (kind == 1) {
            EXPECT_TRUE(std::filesystem::is_empty(mine));
        }
        const char* fresh = txt_ClipFilePath();
        ASSERT_NE(fresh, nullptr);
        std::string folder = std::filesystem::path(fresh).parent_path().string();
        EXPECT_EQ(folder.rfind(mine + "-", 0), 0u) << folder;
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        int read_back = -1;
        TextClip* pasted = txt_ReadClipFile(fresh, &read_back);
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(std::u16string(pasted->chars, size_t(pasted->count)), u"words");
        txt_ClipFree(pasted);
        EXPECT_EQ(g_replaced, kind == 0 ? std::vector<std::string>{mine} : std::vector<std::string>{}) << kind;
    }

    // A name Copy is told to use, taken by a link or by another user's
    // file open to all: nothing is written, nothing read back.
    std::string planted = shared + "/planted.qvt";
    for (int kind = 0; kind < 2; kind++) {
        std::filesystem::remove(planted);
        if (kind == 0) {
            ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
        } else {
            std::ofstream(planted) << "theirs";
            chmod(planted.c_str(), 0666);
            GiveAway(planted);
            if (geteuid() != 0) continue;
        }
        txt_SetClipFilePath(planted.c_str());
        EXPECT_LT(txt_CopyToClipboard(), 0) << kind;
        EXPECT_EQ(Slurp(victim), "precious");
        if (kind == 1) {
            EXPECT_EQ(Slurp(planted), "theirs");
        }
    }
    txt_SetClipFilePath(nullptr);
    util_SetPrivateFolderHook(nullptr);
    std::filesystem::remove_all(shared);
    std::filesystem::remove(victim);
}

// ---- drawing through the kit's port ----------------------------------------------------------
namespace {
std::vector<std::string> Record(TextView* v, void (*draw)(TextView*)) {
    glx_UiStart();
    GlxImage* img = glx_ImageCreate(300, 200, 24);
    GlxPort* inner = glx_PortOnImage(img);
    GlxPort* rec = glx_PortCreateRecorder(inner, 0, 0);
    GlxPort* old = glx_PortSetCurrent(rec);
    draw(v);
    std::vector<std::string> lines;
    for (size_t i = 0; i < glx_RecorderCount(rec); i++) lines.push_back(glx_RecorderLine(rec, i));
    glx_PortSetCurrent(old);
    glx_PortDestroy(rec);
    glx_PortDestroy(inner);
    glx_ImageDestroy(img);
    return lines;
}
bool Has(const std::vector<std::string>& lines, const std::string& s) {
    for (const auto& l : lines)
        if (l.find(s) != std::string::npos) return true;
    return false;
}
// A text call (a run alone, or the pieces of a line) that draws `text` as
// one of its runs.
bool Shows(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines) {
        if (l.rfind("show_text", 0) != 0) continue;
        for (size_t at = l.find(" " + text); at != std::string::npos; at = l.find(" " + text, at + 1)) {
            size_t end = at + 1 + text.size();
            if (end == l.size() || l.compare(end, 2, " |") == 0) return true;
        }
    }
    return false;
}
}  // namespace

TEST(TextDraw, RunsDrawInTheirColoursAndPlaceholdersOnlyOnScreen) {
    TextRecord* t = Make(u"red plain\n");
    txt_InsertRun(t, 9, TXT_RUN_PARA, 2);
    GlxChar ghost[] = {'G', 'h', 'o', 's', 't'};
    txt_SetGhostText(t, 10, ghost, 5, nullptr, 0, 2, 0);
    ColorValue red{};
    pres_ColorSetRGB(&red, 255, 0, 0);
    txt_SetColor(t, &red, 0, 3, 2);
    TextView* v = txt_ViewNew(t, 0, 0, 300, 200);
    auto screen = Record(v, [](TextView* w) { txt_ViewDraw(w, nullptr); });
    EXPECT_TRUE(Has(screen, "set_color ff0000"));
    EXPECT_TRUE(Shows(screen, "red"));
    EXPECT_TRUE(Shows(screen, "plain"));
    EXPECT_TRUE(Shows(screen, "Ghost"));
    v->flags |= TV_PRINTING;
    txt_MonoDrawBegin();
    // Shadows print mid grey in mono, behind the black text.
    ASSERT_NE(txt_MonoShadowColor(), nullptr);
    EXPECT_EQ(glx_ColorToRGB24(txt_MonoShadowColor()), 0x7f7f7fu);
    auto print = Record(v, [](TextView* w) { txt_ViewDraw(w, nullptr); });
    txt_MonoDrawEnd();
    EXPECT_FALSE(Has(print, "Ghost"));
    EXPECT_FALSE(Has(print, "set_color ff0000"));   // mono: all text black
    // Text without colour is not drawn unless the view gives it one.
    txt_SetColor(t, nullptr, 0, 3, 2);
    v->flags &= ~uint32_t(TV_PRINTING);
    txt_ViewRelayout(v, 0);
    auto none = Record(v, [](TextView* w) { txt_ViewDraw(w, nullptr); });
    EXPECT_FALSE(Has(none, " red"));
    txt_ViewFree(v);
    txt_Free(t);
}

TEST(TextDraw, CaretAndContrastColours) {
    Fixture f(u"abc");
    auto lines = Record(f.v, [](TextView* w) { txt_ViewSetCaret(w, 1, 0); });
    EXPECT_TRUE(Has(lines, "fill_path"));     // the wedge
    EXPECT_TRUE(Has(lines, "stroke_path"));   // the stem
    EXPECT_TRUE(f.v->flags & TV_CARET_DRAWN);
    // Against black unless the view has its own default colour; a colour too close gives way to the
    // frame colour when the view fills with one, else to white. 168 red is exactly 50 away, 167 is 49.
    pres_ColorSetRGB(&f.v->background, 0, 128, 0);
    pres_ColorSetRGB(&f.v->default_color, 200, 200, 200);
    struct Case { int r, g, b; uint32_t flags; int want; } cases[] = {
        {0, 0, 40, 0, 0xffffff}, {200, 200, 200, 0, 0xc8c8c8}, {255, 0, 0, 0, 0xff0000},
        {168, 0, 0, 0, 0xa80000}, {167, 0, 0, 0, 0xffffff}, {0, 0, 40, TV_BACKGROUND, 0x008000},
        {200, 200, 200, TV_OWN_DEFAULT, 0xffffff}, {0, 0, 40, TV_OWN_DEFAULT, 0x000028},
        {190, 200, 200, TV_OWN_DEFAULT | TV_BACKGROUND, 0x008000}};
    const uint32_t keep = f.v->flags;
    for (const auto& c : cases) {
        f.v->flags = (keep & ~uint32_t(TV_BACKGROUND | TV_OWN_DEFAULT)) | c.flags;
        ColorValue in{};
        pres_ColorSetRGB(&in, c.r, c.g, c.b);
        ColorValue out = txt_ContrastColor(f.v, &in);
        int r = 0, g = 0, b = 0;
        pres_ColorToRGB(&out, &r, &g, &b);
        EXPECT_EQ((r << 16) | (g << 8) | b, c.want) << c.r << "," << c.g << "," << c.b << " flags " << c.flags;
    }
    f.v->flags = keep;
}

// ---- a text view in a kit window, driven by the host's own input ---------------------------------
namespace {
TextView* g_area_view = nullptr;
void area_draw(GlxDialogItem* item) {
    glx_StateSave();
    glx_StateTranslate(item->rect.x, item->rect.y);
    txt_ViewDraw(g_area_view, nullptr);
    glx_StateRestore();
}
int area_input(GlxDialogItem*, GlxInputEvent* e) { return txt_ViewInput(g_area_view, e); }
}  // namespace

TEST(TextWindowInput, SimulatedClicksAndKeysEditTheText) {
    glx_UiStart();
    GlxClass* cls = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    glx_ClassSet<GLX_M_DRAW, area_draw>(cls);
    for (int m : {GLX_M_BUTTON_DOWN, GLX_M_BUTTON_UP, GLX_M_DRAG, GLX_M_KEY_DOWN})
        glx_ClassSetInput<area_input>(cls, m);
    GlxRect r = glx_RectMake(50, 50, 320, 140);
    GlxDialog* dialog = glx_DialogCreate(&r, "text");
    GlxRect ar = glx_RectMake(10, 10, 300, 120);
    GlxDialogItem* area = glx_ItemCreate(cls, glx_InternTag("TEXT_AREA"), &ar);
    glx_DialogAddItem(dialog, area);
    font_Init();   // the shared input-method object
    TextRecord* t = Make(u"alpha beta gamma");
    g_area_view = txt_ViewNew(t, 0, 0, 300, 120);
    g_area_view->window_item = area;
    txt_ViewLayout(g_area_view, 0);
    glx_DialogOpen(dialog);
    glx_EventProcessPending();
    // A double click inside "beta" (window coordinates) selects the word.
    float base = g_area_view->layout->y + static_cast<TextBox*>(g_area_view->layout->children->head->data)->y;
    GlxInputEvent e{};
    e.type = GLX_INPUT_BUTTON_DOWN;
    e.x = 10 + 1 + 10 + 45 + 4 + 10;   // item, inset, indent, "alpha ", into "beta"
    e.y = 10 + int(base) + 3;
    ASSERT_EQ(glx_WindowSimulateInput(&dialog->window, &e), 1);
    glx_WindowSimulateInput(&dialog->window, &e);
    EXPECT_EQ(t->sel_unit, 1);
    EXPECT_EQ(g_area_view->sel_anchor, 6);
    EXPECT_EQ(g_area_view->sel_end, 9);
    // Typing replaces the selection.
    for (char16_t c : std::u16string(u"BETA")) {
        GlxInputEvent k{};
        k.type = GLX_INPUT_KEY_DOWN;
        k.x = e.x;
        k.y = e.y;
        k.key = c;
        glx_WindowSimulateInput(&dialog->window, &k);
    }
    EXPECT_EQ(Text(t), u"alpha BETA gamma\n");
    // The view with the caret holds the input method's focus.
    ASSERT_NE(font_InputObject(), nullptr);
    EXPECT_EQ(font_InputObject()->item, area);
    EXPECT_TRUE(font_InputObject()->focused);
    // The window shows the text: dark pixels where the first line is.
    GlxImage* shot = glx_WindowSnapshot(&dialog->window);
    ASSERT_NE(shot, nullptr);
    int dark = 0;
    for (int x = 20; x < 200; x++)
        for (int y = 10 + int(base); y < 10 + int(base) + 14; y++)
            if ((glx_ImagePixelRGB(shot, x, y) & 0xFF) < 0x80) dark++;
    EXPECT_GT(dark, 20);
    glx_ImageDestroy(shot);
    txt_ViewFree(g_area_view);
    EXPECT_FALSE(font_InputObject()->focused);
    g_area_view = nullptr;
    glx_ObjectDestroy(&dialog->window.object);
    txt_Free(t);
    font_Shutdown();
}

TEST(TextCommands, FontCommandsApplyToTheSelectionOrTheNextCharacter) {
    Fixture f(u"abc");
    txt_ViewSetCaret(f.v, 0, 0);
    txt_SetSelection(f.t, 0, 1);
    txt_Broadcast(4, 8, nullptr, reinterpret_cast<void*>(intptr_t(24)));
    EXPECT_EQ(txt_CharAttrsAt(f.t, 0, nullptr)->font.size, 24u);
    EXPECT_EQ(txt_CharAttrsAt(f.t, 1, nullptr)->font.size, 24u);
    EXPECT_EQ(txt_CharAttrsAt(f.t, 2, nullptr)->font.size, 18u);
    // Without a selection the command waits for the next typed character.
    txt_ClearSelection(f.t);
    txt_ViewSetCaret(f.v, 3, 0);
    txt_Broadcast(4, 7, nullptr, reinterpret_cast<void*>(intptr_t(4 + 1)));   // add bold
    EXPECT_EQ(txt_CharAttrsAt(f.t, 2, nullptr)->font.style, 0u);
    Type(f.v, u"d");
    EXPECT_EQ(txt_CharAttrsAt(f.t, 3, nullptr)->font.style, 1u);
    EXPECT_EQ(txt_CharAttrsAt(f.t, 2, nullptr)->font.style, 0u);
    // Justification without a selection: the caret's paragraph only.
    txt_Broadcast(8, 25, nullptr, nullptr);
    EXPECT_EQ(txt_ParaAttrsAt(f.t, 0, nullptr)->justification, 1);
}

// Codes a view has no action for are named on the kit's debug output.
TEST(TextCommands, CodesWithoutAnActionAreNamedOnTheDebugOutput) {
    Fixture f(u"abc");
    txt_ViewSetCaret(f.v, 0, 0);   // active: it hears the commands
    testing::internal::CaptureStdout();
    txt_Broadcast(4, 99, nullptr, nullptr);
    txt_Broadcast(TXT_EVT_CHANGE_CATEGORY, 98, f.t, nullptr);
    txt_Broadcast(TXT_EVT_SELECT_CATEGORY, 97, f.t, nullptr);
    txt_Broadcast(TXT_EVT_SELECT_CATEGORY, 30, f.t, nullptr);   // has one: nothing
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "S_TextViewEveHandler: unhandled name(QRNEVE_N_CURFONT) action(99)\n"
              "S_TextViewEveHandler: unhandled name(QRNEVE_N_TEXTCHANGE) action(98)\n"
              "S_TextViewEveHandler: unhandled name(QRNEVE_N_TEXTSELECT) action(97)\n");
}

TEST(TextDraw, SelectionRedrawsOnlyTheSelectedCharactersInContrast) {
    Fixture f(u"abcd ef");
    f.v->flags |= TV_OWN_DEFAULT;
    pres_ColorSetRGB(&f.v->default_color, 0, 0, 128);   // the highlight
    auto lines = Record(f.v, [](TextView* w) { txt_ViewDrawSelection(w, 1, 2, 0); });
    EXPECT_TRUE(Has(lines, "set_color 000080"));         // the highlight rectangle
    EXPECT_TRUE(Shows(lines, "bc"));  // only "bc" drawn again
    EXPECT_FALSE(Shows(lines, "abcd"));
    EXPECT_TRUE(Has(lines, "set_color ffffff"));         // black on dark blue turns white
}

TEST(TextKeys, BackspaceOverAOneCharacterRunKeepsItsLookForTyping) {
    Fixture f(u"abXcd");
    ColorValue red{};
    pres_ColorSetRGB(&red, 255, 0, 0);
    txt_SetColor(f.t, &red, 2, 1, 2);   // "X" red, a run of its own
    txt_ViewSetCaret(f.v, 3, 0);
    GlxInputEvent bs = Key(GLX_KEY_BACKSPACE);
    txt_ViewInput(f.v, &bs);
    EXPECT_EQ(Text(f.t), u"abcd\n");
    Type(f.v, u"Y");
    EXPECT_EQ(Text(f.t), u"abYcd\n");
    EXPECT_TRUE(pres_ColorEqual(&txt_CharAttrsAt(f.t, 2, nullptr)->color, &red));
    EXPECT_FALSE(pres_ColorEqual(&txt_CharAttrsAt(f.t, 3, nullptr)->color, &red));
}

// In either writing direction the trailing edge of a character is the
// leading edge of the next one on its line, a blank's too.
TEST(TextHit, TrailingEdgesMeetTheNextLeadingEdgesInEitherDirection) {
    for (int vertical : {0, 1}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        TextRecord* t = Make(u"ab cd  e");
        t->vertical = vertical;
        TextView* v = txt_ViewNew(t, 0, 0, 300, 300);
        txt_ViewLayout(v, 0);
        ASSERT_EQ(v->layout->children->count, 1) << "one line or column";
        for (int32_t p = 1; p < t->length - 1; p++) {
            float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            ASSERT_NE(txt_ViewCharPoint(v, p - 1, &x0, &y0, 1), nullptr) << p;
            ASSERT_NE(txt_ViewCharPoint(v, p, &x1, &y1, 0), nullptr) << p;
            EXPECT_EQ(x0, x1) << "after position " << p - 1;
            EXPECT_EQ(y0, y1) << "after position " << p - 1;
        }
        txt_ViewFree(v);
        txt_Free(t);
    }
}

// A blank typed into a column: the caret goes down the column past the
// blank, as a letter typed there takes it past the letter; it does not
// step sideways out of its column.
TEST(TextCaret, ABlankTypedInVerticalWritingKeepsTheCaretInItsColumn) {
    TextRecord* t = Make(u"");
    t->vertical = 1;
    TextView* v = txt_ViewNew(t, 0, 0, 200, 300);
    txt_ViewLayout(v, 0);
    txt_ViewSetCaret(v, 0, 0);
    Type(v, u"ab");
    float xb = 0, yb = 0, a = 0, d = 0;
    ASSERT_TRUE(txt_ViewCaretGeometry(v, &xb, &yb, &a, &d));
    Type(v, u" ");
    ASSERT_EQ(Text(t), u"ab \n");
    float xs = 0, ys = 0;
    ASSERT_TRUE(txt_ViewCaretGeometry(v, &xs, &ys, &a, &d));
    EXPECT_EQ(xs, xb) << "the caret left its column";
    EXPECT_LT(ys, yb) << "the caret went down the column";
    EXPECT_NEAR(yb - ys, 4.5, 0.51) << "by the blank's length";
    txt_ViewFree(v);
    txt_Free(t);
}

TEST(TextCaret, UpAndDownInVerticalWritingKeepThePlaceInTheColumn) {
    // Columns of four ideographs; the caret on the second one of the
    // first column goes to the second one of the next column.
    TextRecord* t = Make(u"\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D\u5341");
    t->vertical = 1;
    TextView* v = txt_ViewNew(t, 0, 0, 200, 100);
    txt_ViewLayout(v, 0);
    ASSERT_GE(v->layout->children->count, 3);
    auto* col0 = static_cast<TextBox*>(v->layout->children->head->data);
    auto* col1 = static_cast<TextBox*>(v->layout->children->head->next->data);
    ASSERT_EQ(col0->first, 0);
    int32_t second = col1->first + 1;
    txt_ViewSetCaret(v, 1, 0);
    v->affinity = 1;
    GlxInputEvent down = Key(GLX_KEY_DOWN);
    txt_ViewInput(v, &down);
    EXPECT_EQ(v->caret, second);
    GlxInputEvent up = Key(GLX_KEY_UP);
    v->affinity = 1;
    txt_ViewInput(v, &up);
    EXPECT_EQ(v->caret, 1);
    txt_ViewFree(v);
    txt_Free(t);
}

namespace {
UndoJournal* g_journal = nullptr;
UndoJournal* test_journal(const TextRecord*) { return g_journal; }
}  // namespace

TEST(TextCaret, UndoThatShortensTheTextBringsTheCaretBack) {
    g_journal = undo_create(10);
    txt_SetJournalSource(test_journal);
    Fixture f(u"abc");
    f.t->modified = 1;
    ASSERT_EQ(txt_UndoSnapshot(f.t, g_journal, 1), 0);
    txt_Insert(f.t, 3, u"defgh", 5, 1, 0);
    txt_ViewSetCaret(f.v, 8, 0);
    ASSERT_TRUE(f.v->flags & TV_ACTIVE);
    undo_undo(g_journal);   // back to "abc": the view deactivates and lays out again
    EXPECT_EQ(Text(f.t), u"abc\n");
    EXPECT_FALSE(f.v->flags & TV_ACTIVE);
    EXPECT_LE(f.v->caret, f.t->length - 1);
    float x = 0, y = 0;
    EXPECT_NE(txt_ViewCharPoint(f.v, f.v->caret, &x, &y, 0), nullptr);
    txt_SetJournalSource(nullptr);
    undo_destroy(g_journal);
    g_journal = nullptr;
}

TEST(TextHit, PositionAtAPointHonoursTheTransform) {
    Fixture f(u"abcdef");
    GlxMatrix shift{1, 0, 0, 1, 100, 50};
    f.v->transform = &shift;
    f.v->flags |= TV_TRANSFORM;
    float y = f.Baseline(0) + 2;
    for (float x : {20.0f, 35.0f, 50.0f}) {
        int32_t plain = txt_ViewPosAtPoint(f.v, x, y, 0, 1, 1);
        EXPECT_EQ(txt_ViewPosAtPoint(f.v, x + 100, y + 50, 1, 1, 1), plain) << x;
        EXPECT_EQ(txt_ViewHitTest(f.v, x + 100, y + 50, 1, 1), txt_ViewHitTest(f.v, x, y, 0, 1)) << x;
    }
    EXPECT_NE(txt_ViewPosAtPoint(f.v, 20, y, 0, 1, 1), txt_ViewPosAtPoint(f.v, 50, y, 0, 1, 1));
}

// A text freed while its view is the one typed into (a master's bullets
// freed by another style while they were edited) lets go of that view
// first: the text menus' next change (Text > Justify) reached the view's
// freed text.
TEST(TextCaret, FreeingTheTypedTextEndsItsViewsTyping) {
    TextRecord* t = Make(u"abc");
    TextView* v = txt_ViewNew(t, 0, 0, 200, 400);
    txt_ViewLayout(v, 0);
    txt_ViewSetCaret(v, 1, 0);
    ASSERT_EQ(txt_ActiveView(), v);
    txt_Free(t);
    EXPECT_EQ(txt_ActiveView(), nullptr);
    txt_Broadcast(TXT_EVT_PARA, 24, nullptr, nullptr);   // Text > Justify > Centre
    v->text = nullptr;
    txt_ViewFree(v);
}
