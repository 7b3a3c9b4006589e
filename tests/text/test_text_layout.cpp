// Layout, line breaking, incremental relayout, hit testing and caret
// geometry, measured with the fixed-metric font driver so that no result
// depends on the installed fonts.  Fixed metrics at the default 18 points:
// letters 9, blanks, "i", "l" and "." 4.5, "W" and "M" 13.5, ideographs 18;
// ascent 14.4, descent 3.6.  Default paragraphs indent 10 left and right
// and add 2 of line spacing; views have an inset of 1.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/evt.h"
#include "text/txt_layout.h"
#include "kit/glx.h"

namespace {
struct FixedFaces {
    FixedFaces() { font_UseFixedFaces(); }
} g_fixed_faces;

TextRecord* Make(const char16_t* s) {
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, s, 1, 2);
    return t;
}

std::string Utf8(TextRecord* t, int32_t from, int32_t to) {
    std::string s;
    for (int32_t p = from; p <= to && p < t->length; p++) {
        GlxChar c = *txt_GetChars(t, p, 1);
        s += c == '\n' ? '|' : c < 0x80 ? char(c) : '?';
    }
    return s;
}

std::vector<std::string> Lines(TextView* v) {
    std::vector<std::string> out;
    for (Ll2Node* n = v->layout->children->head; n; n = n->next) {
        auto* l = static_cast<TextBox*>(n->data);
        out.push_back(Utf8(v->text, l->first, l->last));
    }
    return out;
}

TextBox* LineAt(TextView* v, int i) { return static_cast<TextBox*>(ll2_nth(v->layout->children, i)->data); }
TextBox* Child(TextBox* b, int i) { return static_cast<TextBox*>(ll2_nth(b->children, i)->data); }

void SetLabel(TextRecord* t, int32_t pos, const std::u16string& label, int level) {
    FontDesc f{};
    font_DescInit(font_FixedFace("Dingbats"), &f);
    bu_SetLabel(t, pos, reinterpret_cast<const GlxChar*>(label.data()), int32_t(label.size()), nullptr, &f, 2, 0);
    txt_ParaAttrsAt(t, pos, nullptr)->level = level;
}

// Renders a layout tree to text with every coordinate, for comparing two
// layouts exactly.
void Dump(const TextBox* b, std::string* out) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "[k%d f%x %d-%d w%.3f a%.3f d%.3f x%.3f y%.3f n%d", txt_BoxKind(b),
                  b->flags & ~uint32_t(BOX_DISCARD), b->first, b->last, b->width, b->ascent, b->descent, b->x, b->y,
                  b->count);
    *out += buf;
    if (txt_BoxKind(b) == BOX_GROUP)
        for (Ll2Node* n = b->children->head; n; n = n->next) Dump(static_cast<TextBox*>(n->data), out);
    *out += "]";
}
std::string Dump(TextView* v) {
    std::string s;
    Dump(v->layout, &s);
    return s;
}
}  // namespace

// ---- line breaking over a table of texts and frames ------------------------------------------
TEST(TextLayout, BreaksTextsIntoLines) {
    struct Case {
        const char16_t* text;
        float width;
        int justification;
        std::vector<std::string> lines;
    } cases[] = {
        // "ab " is 22.5 wide; the line has 30 (52 - 2 inset - 20 indents).
        {u"ab cd", 52, 0, {"ab ", "cd|"}},
        {u"ab cd", 200, 0, {"ab cd|"}},
        // Trailing blanks hang past the margin and stay on their line.
        {u"ab    cd", 52, 0, {"ab    ", "cd|"}},
        // A line break inside a paragraph ends the line.
        {u"ab\ncd", 200, 0, {"ab|", "cd|"}},
        // A word wider than the line stands alone.
        {u"a abcdefghij b", 52, 0, {"a ", "abcdefghij ", "b|"}},
        {u"ab cd ef", 66, 3, {"ab cd ", "ef|"}},
    };
    for (const Case& c : cases) {
        TextRecord* t = Make(c.text);
        txt_SetJustification(t, c.justification, 0, t->length, 2);
        TextView* v = txt_ViewNew(t, 0, 0, c.width, 400);
        txt_ViewLayout(v, 0);
        EXPECT_EQ(Lines(v), c.lines) << Utf8(t, 0, t->length);
        txt_ViewFree(v);
        txt_Free(t);
    }
}

TEST(TextLayout, JustificationPlacesLinesInTheAvailableLength) {
    // Available length 100 (122 - 2 - 20); the content "ab cd" is 40.5.
    struct Case { int just; float line_x; } cases[] = {
        {0, 10}, {1, 10 + 59.5f}, {2, 10 + 29.75f},
    };
    for (const Case& c : cases) {
        TextRecord* t = Make(u"ab cd");
        txt_SetJustification(t, c.just, 0, t->length, 2);
        TextView* v = txt_ViewNew(t, 0, 0, 122, 100);
        txt_ViewLayout(v, 0);
        EXPECT_FLOAT_EQ(LineAt(v, 0)->x, c.line_x) << c.just;
        txt_ViewFree(v);
        txt_Free(t);
    }
    // Full justification: every line but the last reaches the available
    // length exactly; the last is set left.
    TextRecord* t = Make(u"aa bb cc dd ee ff gg hh");
    txt_SetJustification(t, 3, 0, t->length, 2);
    TextView* v = txt_ViewNew(t, 0, 0, 82, 400);   // available 60
    txt_ViewLayout(v, 0);
    ASSERT_GT(v->layout->children->count, 2);
    for (int i = 0; i + 1 < v->layout->children->count; i++) {
        TextBox* line = LineAt(v, i);
        TextBox* last_word = Child(line, line->children->count - 2);
        EXPECT_NEAR(last_word->x + last_word->width, 60.0f, 0.001f) << i;
    }
    TextBox* last = LineAt(v, v->layout->children->count - 1);
    EXPECT_FLOAT_EQ(Child(last, 0)->x, 0);
    txt_ViewFree(v);
    txt_Free(t);
}

TEST(TextLayout, FullJustificationOfALineWithoutBlanksStaysFinite) {
    // Ideographs are units of their own with no blank between them.
    TextRecord* t = Make(u"\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u4e03\u516b");
    txt_SetJustification(t, 3, 0, t->length, 2);
    TextView* v = txt_ViewNew(t, 0, 0, 80, 400);   // available 58: three ideographs a line
    txt_ViewLayout(v, 0);
    ASSERT_GT(v->layout->children->count, 1);
    for (Ll2Node* n = v->layout->children->head; n; n = n->next) {
        auto* line = static_cast<TextBox*>(n->data);
        EXPECT_TRUE(std::isfinite(line->width));
        for (Ll2Node* u = line->children->head; u; u = u->next) {
            EXPECT_TRUE(std::isfinite(static_cast<TextBox*>(u->data)->x));
            EXPECT_TRUE(std::isfinite(static_cast<TextBox*>(u->data)->width));
        }
    }
    txt_ViewFree(v);
    txt_Free(t);
}

TEST(TextLayout, IndentsAndSpacingPlaceLines) {
    TextRecord* t = Make(u"ab cd ef gh");
    txt_SetParaIndents(t, 0, 20, 5, 15, 7, 3, 0, t->length, 2);
    TextView* v = txt_ViewNew(t, 0, 0, 110, 400);
    txt_ViewLayout(v, 0);
    // First line: x = left + first = 35, available 110 - 2 - 25 - 15 = 68.
    ASSERT_EQ(Lines(v), (std::vector<std::string>{"ab cd ef ", "gh|"}));
    EXPECT_FLOAT_EQ(LineAt(v, 0)->x, 35);
    EXPECT_FLOAT_EQ(LineAt(v, 1)->x, 20);
    // Ascent = font ascent + line spacing 2 + space above 7 on the first line.
    EXPECT_FLOAT_EQ(LineAt(v, 0)->ascent, 14.4f + 2 + 7);
    EXPECT_FLOAT_EQ(LineAt(v, 1)->ascent, 14.4f + 2);
    // The paragraph's last line takes the space below.
    EXPECT_FLOAT_EQ(LineAt(v, 1)->descent, 3.6f + 3);
    EXPECT_FLOAT_EQ(LineAt(v, 0)->y, 398 - (14.4f + 9));
    txt_ViewFree(v);
    txt_Free(t);
}

TEST(TextLayout, BulletsHangInTheBulletTab) {
    struct Case { int level; bool bullet; } cases[] = {{1, true}, {0, false}};
    for (const Case& c : cases) {
        TextRecord* t = Make(u"ab cd");
        SetLabel(t, 0, u"\u25cf", c.level);
        TextView* v = txt_ViewNew(t, 0, 0, 300, 100);
        txt_ViewLayout(v, 0);
        TextBox* first = Child(LineAt(v, 0), 0);
        if (c.bullet) {
            ASSERT_EQ(txt_BoxKind(first), BOX_GROUP);
            EXPECT_TRUE(Child(first, 0)->run_flags & RUN_BULLET);
            EXPECT_FLOAT_EQ(Child(first, 0)->width, 20);   // the bullet tab
            EXPECT_FLOAT_EQ(Child(first, 1)->x, 20);
        } else {
            EXPECT_EQ(txt_BoxKind(first), BOX_GLYPHS);
            EXPECT_FALSE(first->run_flags & RUN_BULLET);
        }
        txt_ViewFree(v);
        txt_Free(t);
    }
}

// A layout that runs inside another's reading (another view of another
// text) leaves the outer one reading its own paragraphs: the units of the
// outer text are those it makes alone.
TEST(TextLayout, NestedLayoutsReadTheirOwnTexts) {
    TextRecord* a = Make(u"ab\ncd ef\ngh");
    TextRecord* b = Make(u"xxxxxxxxxxxxxxxx yy zz");
    SetLabel(b, 0, u"\u25cf", 1);
    TextView* va = txt_ViewNew(a, 0, 0, 300, 100);
    TextView* vb = txt_ViewNew(b, 0, 0, 300, 100);
    auto units = [&](bool nest) {
        std::vector<std::string> out;
        txt_ReadCacheBegin(va);
        int32_t pos = 0, done = 0;
        while (pos < a->length) {
            TextBox* u = txt_NextWordBox(va, &pos, &done);
            if (!u) break;
            std::string d;
            Dump(u, &d);
            out.push_back(d);
            txt_BoxFree(u);
            if (nest) ll2_destroy(txt_WordBoxes(vb, 0, b->length), txt_BoxFreeItem, nullptr);
        }
        txt_ReadCacheEnd(va);
        return out;
    };
    const std::vector<std::string> alone = units(false);
    EXPECT_EQ(units(true), alone);
    EXPECT_GE(alone.size(), 5u);
    txt_ViewFree(va);
    txt_ViewFree(vb);
    txt_Free(a);
    txt_Free(b);
}

TEST(TextLayout, LongLabelsPlaceholdersAndWordsAreNeverCut) {
    // A bullet label and a placeholder longer than 255 characters keep all
    // their characters; a 300-character word is one unit of 128, 128 and
    // 44 character runs.
    std::u16string label(300, u'x');
    std::u16string word(300, u'a');
    TextRecord* t = Make((word + u" b").c_str());
    SetLabel(t, 0, label, 1);
    TextView* v = txt_ViewNew(t, 0, 0, 60, 100);
    txt_ViewLayout(v, 0);
    TextBox* unit = Child(LineAt(v, 0), 0);
    ASSERT_EQ(txt_BoxKind(unit), BOX_GROUP);
    ASSERT_EQ(unit->children->count, 4);
    EXPECT_EQ(Child(unit, 0)->count, 300);
    EXPECT_EQ(Child(unit, 1)->count, 128);
    EXPECT_EQ(Child(unit, 2)->count, 128);
    EXPECT_EQ(Child(unit, 3)->count, 44);
    EXPECT_FALSE(v->flags & TV_OVERFLOW);   // width alone never overflows
    txt_ViewFree(v);
    txt_Free(t);

    TextRecord* e = Make(u"");
    std::u16string ghost(400, u'g');
    txt_SetGhostText(e, 0, reinterpret_cast<const GlxChar*>(ghost.data()), int32_t(ghost.size()), nullptr, 0, 2, 0);
    TextView* ev = txt_ViewNew(e, 0, 0, 60, 100);
    txt_ViewLayout(ev, 0);
    TextBox* ph = Child(LineAt(ev, 0), 0);
    EXPECT_TRUE(ph->flags & BOX_PLACEHOLDER);
    EXPECT_EQ(ph->count, 400);
    EXPECT_FLOAT_EQ(ph->width, 400 * 9.0f);
    txt_ViewFree(ev);
    txt_Free(e);
}

TEST(TextLayout, SuperscriptsAndSubscriptsAreHalfSizeAndShifted) {
    struct Case { int script; float rise; uint32_t size; } cases[] = {
        {0, 0, 24}, {TXT_SCRIPT_SUPER, 14.4f, 12}, {TXT_SCRIPT_SUB, -7.2f, 12},
    };
    for (const Case& c : cases) {
        TextRecord* t = Make(u"ab");
        txt_SetSize(t, 24, 0, t->length, 2);
        txt_SetScript(t, c.script, 0, 2, 2);
        TextView* v = txt_ViewNew(t, 0, 0, 300, 100);
        txt_ViewLayout(v, 0);
        TextBox* run = Child(LineAt(v, 0), 0);
        EXPECT_EQ(run->font.size, c.size);
        EXPECT_NEAR(run->rise, c.rise, 0.001f);
        EXPECT_NEAR(run->y, c.rise, 0.001f);
        txt_ViewFree(v);
        txt_Free(t);
    }
}

// A view's font override gives every run, and the caret, the override's
// face, size and style whatever the text holds: a bold 12-point override
// over 36-point italic text, a plain override over bold text.
TEST(TextLayout, AFontOverrideCarriesItsStyleToTheRunsAndTheCaret) {
    struct Case { uint32_t text_style, override_style, override_size; } cases[] = {
        {FONT_STYLE_ITALIC, FONT_STYLE_BOLD, 12}, {FONT_STYLE_BOLD, 0, 24}, {0, FONT_STYLE_BOLD | FONT_STYLE_ITALIC, 18},
    };
    for (const Case& c : cases) {
        TextRecord* t = Make(u"ab cd");
        txt_SetSize(t, 36, 0, t->length, 2);
        txt_SetStyle(t, c.text_style, 0, t->length, 2);
        FontDesc over{};
        font_DescInit(font_DefaultFace(), &over);
        font_DescSetSize(&over, c.override_size);
        font_DescSetStyle(&over, c.override_style);
        TextView* v = txt_ViewNew(t, 0, 0, 300, 100);
        v->flags |= TV_FONT_OVERRIDE;
        v->font_override = &over;
        ASSERT_EQ(txt_ViewLayout(v, 0), 0);
        TextBox* line = LineAt(v, 0);
        int runs = 0;
        for (Ll2Node* n = line->children->head; n; n = n->next) {
            auto* b = static_cast<TextBox*>(n->data);
            if (txt_BoxKind(b) != BOX_GLYPHS) continue;
            runs++;
            EXPECT_EQ(b->font.size, c.override_size);
            EXPECT_EQ(b->font.style, c.override_style) << "text style " << c.text_style;
        }
        EXPECT_EQ(runs, 2);
        const float size = float(c.override_size);
        for (int32_t at : {0, 2, 5}) {
            txt_ViewSetCaret(v, at, 0);
            float x = 0, y = 0, a = 0, d = 0;
            ASSERT_TRUE(txt_ViewCaretGeometry(v, &x, &y, &a, &d));
            EXPECT_NEAR(a, 0.8f * size, 0.01f) << "caret at " << at;
            EXPECT_NEAR(d, 0.2f * size - 1, 0.01f) << "caret at " << at;
        }
        txt_ViewFree(v);
        txt_Free(t);
    }
}

TEST(TextLayout, AsianBreakingKeepsPunctuationOnItsLine) {
    // Available 58: three ideographs (54) fit; the ideographic full stop
    // (18) does not, yet with the switch it stays on their line.
    for (int asian : {1, 0}) {
        TextRecord* t = Make(u"\u4e00\u4e8c\u4e09\u3002\u56db");
        txt_ParaAttrsAt(t, 0, nullptr)->asian_breaking = asian;
        TextView* v = txt_ViewNew(t, 0, 0, 80, 100);
        txt_ViewLayout(v, 0);
        EXPECT_EQ(LineAt(v, 0)->children->count, asian ? 4 : 3) << asian;
        txt_ViewFree(v);
        txt_Free(t);
    }
}

TEST(TextLayout, VerticalWritingSetsLatinSidewaysAndIdeographsUpright) {
    TextRecord* t = Make(u"abc\u4e00\u4e8c");
    t->vertical = 1;
    TextView* v = txt_ViewNew(t, 0, 0, 100, 300);
    ASSERT_EQ(v->horizontal, 0);
    txt_ViewLayout(v, 0);
    TextBox* line = LineAt(v, 0);
    ASSERT_GE(line->children->count, 3);
    EXPECT_EQ(Child(line, 0)->count, 3);
    EXPECT_EQ(Child(line, 1)->count, 1);
    EXPECT_EQ(Child(line, 2)->count, 1);
    // Sideways: a column of the run's width; upright: line height each.
    EXPECT_FLOAT_EQ(Child(line, 0)->descent, 27);
    EXPECT_FLOAT_EQ(Child(line, 1)->ascent + Child(line, 1)->descent, 18);
    txt_ViewFree(v);
    txt_Free(t);
}

TEST(TextLayout, FrameFittingAndAlignment) {
    TextRecord* t = Make(u"ab");
    TextView* v = txt_ViewNew(t, 0, 0, 100, 200);
    v->flags |= TV_SHRINK;
    txt_ViewLayout(v, 0);
    // One line of 14.4 + 2 + 3.6 plus twice the inset; the top edge stays.
    EXPECT_FLOAT_EQ(v->frame_h, 22);
    EXPECT_FLOAT_EQ(v->frame_y + v->frame_h, 200);
    txt_ViewFree(v);

    v = txt_ViewNew(t, 0, 0, 100, 200);
    v->valign = 2;
    txt_ViewLayout(v, 0);
    EXPECT_FLOAT_EQ(v->layout->y, 1 - (198 - 20) / 2.0f);
    txt_ViewFree(v);

    v = txt_ViewNew(t, 0, 0, 100, 10);
    txt_ViewLayout(v, 0);
    EXPECT_TRUE(v->flags & TV_OVERFLOW);
    txt_ViewFree(v);
    txt_Free(t);
}

// ---- incremental relayout: exactly the full layout after every step ---------------------

TEST(TextRelayout, IncrementalLayoutEqualsFullLayoutOverARandomEditSequence) {
    // A fixed frame, a frame that shrinks to its text and one that grows
    // with it.
    struct Config { uint32_t flags; float height; } configs[] = {{0, 2000}, {TV_SHRINK, 2000}, {TV_GROW, 40}};
    for (const Config& cfg : configs) {
        std::mt19937 rng(1812);
        TextRecord* t = Make(u"The quick brown fox jumps over the lazy dog.\nSecond paragraph here.");
        txt_InsertRun(t, 44, TXT_RUN_PARA, 2);
        TextView* inc = txt_ViewNew(t, 0, 0, 150, cfg.height);
        inc->flags |= cfg.flags;
        txt_ViewLayout(inc, 0);
        const char16_t alphabet[] = u"abcdefgh  .,\nW";
        for (int step = 0; step < 700; step++) {
            int op = int(rng() % 10);
            int32_t len = t->length;
            int32_t pos = int32_t(rng() % uint32_t(len));
            if (op < 5) {
                int32_t n = 1 + int32_t(rng() % 3);
                std::u16string s;
                for (int i = 0; i < n; i++) s += alphabet[rng() % (sizeof alphabet / 2 - 1)];
                txt_Insert(t, pos, reinterpret_cast<const GlxChar*>(s.data()), n, 1, 0);
                if (s.find(u'\n') != std::u16string::npos && rng() % 2)
                    txt_InsertRun(t, pos + int32_t(s.find(u'\n')), TXT_RUN_PARA, 0);
            } else if (op == 5 && rng() % 2) {
                // Paste a copied stretch (with its runs) somewhere.
                int32_t from = int32_t(rng() % uint32_t(len));
                int32_t n = std::min(1 + int32_t(rng() % 12), len - from);
                TextClip* clip = txt_CopyRange(t, from, n);
                txt_PasteClip(t, pos, clip, 0);
                txt_ClipFree(clip);
            } else if (op < 8) {
                int32_t n = 1 + int32_t(rng() % 4);
                if (pos + n >= len) n = len - 1 - pos;
                if (n > 0) txt_Delete(t, pos, n, 0);
            } else if (op < 9) {
                int32_t n = 1 + int32_t(rng() % 6);
                if (pos + n >= len) n = len - 1 - pos;
                if (n > 0) txt_SetSize(t, 12 + uint32_t(rng() % 3) * 6, pos, n, 0);
            } else {
                txt_SetJustification(t, int32_t(rng() % 4), pos, 1, 0);
            }
            // The full layout of the same text in the frame the view has now
            // (a fitted frame is fitted again to the same text).
            TextView* full = txt_ViewNew(t, inc->frame_x, inc->frame_y, inc->frame_w, inc->frame_h);
            full->flags |= cfg.flags;
            txt_ViewLayout(full, 0);
            ASSERT_EQ(Dump(inc), Dump(full)) << "flags " << cfg.flags << " step " << step << " text "
                                             << Utf8(t, 0, t->length);
            ASSERT_FLOAT_EQ(inc->frame_h, full->frame_h) << step;
            ASSERT_FLOAT_EQ(inc->frame_y, full->frame_y) << step;
            ASSERT_EQ(inc->flags & TV_OVERFLOW, full->flags & TV_OVERFLOW) << cfg.flags << " step " << step << " " << inc->frame_h << " " << Dump(inc).substr(0, 200);
            txt_ViewFree(full);
        }
        // The view followed every change through its event handler, and
        // most changes took the incremental path.
        EXPECT_GT(inc->incremental_count, 400) << cfg.flags;
        txt_ViewFree(inc);
        txt_Free(t);
    }
}

namespace {
// Every coordinate in hexadecimal floating point: two layouts agree only
// when they agree to the last bit.
void DumpExact(const TextBox* b, std::string* out) {
    char buf[300];
    std::snprintf(buf, sizeof buf, "[k%d f%x %d-%d w%a a%a d%a x%a y%a n%d", txt_BoxKind(b),
                  b->flags & ~uint32_t(BOX_DISCARD), b->first, b->last, double(b->width), double(b->ascent),
                  double(b->descent), double(b->x), double(b->y), b->count);
    *out += buf;
    if (txt_BoxKind(b) == BOX_GROUP)
        for (Ll2Node* n = b->children->head; n; n = n->next) DumpExact(static_cast<TextBox*>(n->data), out);
    *out += "]";
}
std::string DumpExact(TextView* v) {
    std::string s;
    DumpExact(v->layout, &s);
    char buf[200];
    std::snprintf(buf, sizeof buf, " frame %a %a %a %a overflow %d", double(v->frame_x), double(v->frame_y),
                  double(v->frame_w), double(v->frame_h), int(v->flags & TV_OVERFLOW));
    return s + buf;
}

void SetLevel(TextRecord* t, int32_t pos, int level, int asian, int mode) {
    // The format setter reads only the numbers of the record.
    ParaAttrs p = *txt_ParaAttrsAt(t, pos, nullptr);
    p.level = level;
    p.asian_breaking = asian;
    txt_SetParaFormat(t, &p, pos, 0, mode);
}

// A random editor over bullets, placeholders, labels, ideographs, Asian
// punctuation, the Asian switch, long words and tabs.  The view follows
// every change through its event handler; after each step its layout must
// be the full layout of the text, bit for bit.
void RunMixedEdits(uint32_t seed, uint32_t flags, float height, int steps) {
    std::mt19937 rng(seed);
    TextRecord* t = Make(u"Title\n\nAlpha beta\n");
    txt_InsertRun(t, 5, TXT_RUN_PARA, 2);
    txt_InsertRun(t, 6, TXT_RUN_PARA, 2);
    const std::u16string ghost = u"Click to add text";
    txt_SetGhostText(t, 6, reinterpret_cast<const GlxChar*>(ghost.data()), int32_t(ghost.size()), nullptr, 0, 2, 0);
    SetLabel(t, 6, u"\u25CF", 1);
    TextView* inc = txt_ViewNew(t, 0, 0, 160, height);
    inc->flags |= flags;
    txt_ViewLayout(inc, 0);
    const std::u16string pieces[] = {u"a", u"b", u"c", u" ", u"\t", u"W", u"i", u"\u4E00", u"\u3001",
                                     u"\u300C", u".", u",", u"\n", u"ab cd", u"\u4E8C\u4E09"};
    std::string last_op;
    for (int step = 0; step < steps; step++) {
        int32_t len = t->length;
        int32_t pos = int32_t(rng() % uint32_t(len));
        int op = int(rng() % 16);
        if (len > 320 && (op < 7 || op == 15)) op = 8;   // keep the text short: every step lays it out twice
        char what[120];
        if (op < 6) {
            const std::u16string& s = pieces[rng() % (sizeof pieces / sizeof pieces[0])];
            std::snprintf(what, sizeof what, "insert %zu at %d", s.size(), pos);
            txt_Insert(t, pos, reinterpret_cast<const GlxChar*>(s.data()), int32_t(s.size()), 1, 0);
            size_t nl = s.find(u'\n');
            if (nl != std::u16string::npos && rng() % 2) txt_InsertRun(t, pos + int32_t(nl), TXT_RUN_PARA, 0);
        } else if (op == 6) {
            // A word that grows to a multiple of the run length, or just past it.
            int32_t n = 120 + int32_t(rng() % 17);
            std::u16string w(size_t(n), u'm');
            std::snprintf(what, sizeof what, "word %d at %d", n, pos);
            txt_Insert(t, pos, reinterpret_cast<const GlxChar*>(w.data()), n, 1, 0);
        } else if (op < 9) {
            int32_t n = 1 + int32_t(rng() % 5);
            if (rng() % 4 == 0) n = 20 + int32_t(rng() % 140);
            if (pos + n >= len) n = len - 1 - pos;
            std::snprintf(what, sizeof what, "delete %d at %d", n, pos);
            if (n > 0) txt_Delete(t, pos, n, 0);
        } else if (op == 9) {
            // An empty paragraph where there was none (the full layout path)
            // or the first character typed into the empty paragraph.
            std::snprintf(what, sizeof what, "paragraph at %d", pos);
            txt_Insert(t, pos, u"\n", 1, 1, 0);
            txt_InsertRun(t, pos, TXT_RUN_PARA, 0);
            if (rng() % 2) {
                txt_SetGhostText(t, pos + 1, reinterpret_cast<const GlxChar*>(ghost.data()), int32_t(ghost.size()),
                                 nullptr, 0, 0, 0);
                txt_Insert(t, pos + 1, u"x", 1, 1, 0);
            }
        } else if (op == 10) {
            std::u16string label = rng() % 3 == 0 ? u"" : rng() % 2 ? u"\u25CF" : u"1.";
            std::snprintf(what, sizeof what, "label %zu at %d", label.size(), pos);
            SetLevel(t, pos, label.empty() ? 0 : 1, txt_ParaAttrsAt(t, pos, nullptr)->asian_breaking, 0);
            FontDesc f{};
            font_DescInit(font_FixedFace("Dingbats"), &f);
            bu_SetLabel(t, pos, reinterpret_cast<const GlxChar*>(label.data()), int32_t(label.size()), nullptr, &f,
                        0, 0);
        } else if (op == 11) {
            std::snprintf(what, sizeof what, "placeholder at %d", pos);
            const std::u16string g = rng() % 2 ? ghost : u"Type here";
            txt_SetGhostText(t, pos, reinterpret_cast<const GlxChar*>(g.data()), int32_t(g.size()), nullptr, 0, 0, 0);
        } else if (op == 12) {
            const ParaAttrs* p = txt_ParaAttrsAt(t, pos, nullptr);
            std::snprintf(what, sizeof what, "asian switch at %d", pos);
            SetLevel(t, pos, p->level, p->asian_breaking ? 0 : 3, 0);
        } else if (op == 13) {
            int32_t n = std::min(1 + int32_t(rng() % 6), len - 1 - pos);
            std::snprintf(what, sizeof what, "size %d at %d", n, pos);
            if (n > 0) txt_SetSize(t, 12 + uint32_t(rng() % 3) * 6, pos, n, 0);
        } else if (op == 14) {
            std::snprintf(what, sizeof what, "justify at %d", pos);
            txt_SetJustification(t, int32_t(rng() % 4), pos, 1, 0);
        } else {
            int32_t from = int32_t(rng() % uint32_t(len));
            int32_t n = std::min(1 + int32_t(rng() % 12), len - from);
            std::snprintf(what, sizeof what, "paste %d from %d at %d", n, from, pos);
            TextClip* clip = txt_CopyRange(t, from, n);
            txt_PasteClip(t, pos, clip, 0);
            txt_ClipFree(clip);
        }
        // The full layout of the same text in the frame the view has now.
        TextView* full = txt_ViewNew(t, inc->frame_x, inc->frame_y, inc->frame_w, inc->frame_h);
        full->flags |= flags;
        txt_ViewLayout(full, 0);
        std::string a = DumpExact(inc), b = DumpExact(full);
        txt_ViewFree(full);
        if (a != b) {
            size_t at = 0;
            while (at < a.size() && at < b.size() && a[at] == b[at]) at++;
            size_t from = at > 200 ? at - 200 : 0;
            FAIL() << "seed " << seed << " flags " << flags << " step " << step << " after " << what
                   << " (before: " << last_op << ")\nincremental ..." << a.substr(from, 400) << "\nfull        ..."
                   << b.substr(from, 400);
        }
        last_op = what;
    }
    EXPECT_GT(inc->incremental_count, steps / 3);
    txt_ViewFree(inc);
    txt_Free(t);
}
}  // namespace

TEST(TextRelayout, IncrementalLayoutEqualsFullLayoutExactlyOverMixedEdits) {
    struct Config { uint32_t seed; uint32_t flags; float height; } configs[] = {
        {7, 0, 3000}, {8, TV_SHRINK, 3000}, {9, TV_GROW, 30}, {10, TV_GROW, 30}, {11, 0, 120}};
    for (const Config& c : configs) RunMixedEdits(c.seed, c.flags, c.height, 500);
}

TEST(TextRelayout, FirstCharacterInAnEmptyBulletReplacesItsPlaceholder) {
    // A growing view with one empty bulleted paragraph that shows its
    // placeholder: typing the first character leaves one line of 22 points.
    TextRecord* t = Make(u"");
    const std::u16string ghost = u"Click to add text";
    txt_SetGhostText(t, 0, reinterpret_cast<const GlxChar*>(ghost.data()), int32_t(ghost.size()), nullptr, 0, 2, 0);
    SetLabel(t, 0, u"\u25CF", 1);
    TextView* v = txt_ViewNew(t, 0, 0, 300, 10);
    v->flags |= TV_GROW | TV_SHRINK;
    txt_ViewLayout(v, 0);
    ASSERT_EQ(v->layout->children->count, 1);
    txt_Insert(t, 0, u"x", 1, 1, 0);
    EXPECT_FALSE(v->last_relayout_full);
    EXPECT_EQ(v->layout->children->count, 1);
    EXPECT_FLOAT_EQ(v->frame_h, 22);
    // A new label on the paragraph keeps one bullet; so does an empty
    // paragraph that gets its label.
    FontDesc f{};
    font_DescInit(font_FixedFace("Dingbats"), &f);
    bu_SetLabel(t, 0, reinterpret_cast<const GlxChar*>(u"1."), 2, nullptr, &f, 0, 0);
    EXPECT_EQ(v->layout->children->count, 1);
    EXPECT_FLOAT_EQ(v->frame_h, 22);
    txt_Delete(t, 0, 1, 0);
    EXPECT_EQ(v->layout->children->count, 1);
    bu_SetLabel(t, 0, reinterpret_cast<const GlxChar*>(u"\u25CF"), 1, nullptr, &f, 0, 0);
    EXPECT_EQ(v->layout->children->count, 1);
    EXPECT_FLOAT_EQ(v->frame_h, 22);
    txt_ViewFree(v);
    txt_Free(t);
}

TEST(TextRelayout, AWordOfWholeRunsBeforeAnIdeographIsLaidOutOnce) {
    // 127 letters and an ideograph; one more letter in the middle makes
    // the word two whole runs, which take the ideograph into their unit.
    std::u16string s(127, u'm');
    s += u"\u4E00";
    TextRecord* t = Make(s.c_str());
    TextView* v = txt_ViewNew(t, 0, 0, 100000, 400);
    txt_ViewLayout(v, 0);
    txt_Insert(t, 50, u"m", 1, 1, 0);
    EXPECT_FALSE(v->last_relayout_full);
    TextView* full = txt_ViewNew(t, 0, 0, 100000, 400);
    txt_ViewLayout(full, 0);
    EXPECT_EQ(DumpExact(v), DumpExact(full));
    int32_t covered = 0;
    for (Ll2Node* n = LineAt(v, 0)->children->head; n; n = n->next) {
        auto* u = static_cast<TextBox*>(n->data);
        covered += u->last - u->first + 1;
    }
    EXPECT_EQ(covered, t->length);
    txt_ViewFree(full);
    txt_ViewFree(v);
    txt_Free(t);
}

TEST(TextRelayout, TheAsianSwitchMakesTheUnitsAgain) {
    // With the switch on, closing punctuation is a unit of its own.
    TextRecord* t = Make(u"abc,def");
    TextView* v = txt_ViewNew(t, 0, 0, 400, 400);
    txt_ViewLayout(v, 0);
    EXPECT_EQ(LineAt(v, 0)->children->count, 2);   // the word and the newline
    SetLevel(t, 0, 0, 3, 0);
    TextView* full = txt_ViewNew(t, 0, 0, 400, 400);
    txt_ViewLayout(full, 0);
    EXPECT_EQ(LineAt(full, 0)->children->count, 4);
    EXPECT_EQ(DumpExact(v), DumpExact(full));
    txt_ViewFree(full);
    txt_ViewFree(v);
    txt_Free(t);
}

TEST(TextRelayout, TypingReusesTheUnitsOfUnchangedLines) {
    TextRecord* t = Make(u"aa bb cc dd ee ff gg hh ii jj kk ll mm nn");
    TextView* v = txt_ViewNew(t, 0, 0, 80, 400);
    txt_ViewLayout(v, 0);
    ASSERT_GT(v->layout->children->count, 3);
    TextBox* last_unit = Child(LineAt(v, v->layout->children->count - 1), 0);
    int32_t last_first = last_unit->first;
    txt_Insert(t, 1, u"x", 1, 1, 0);   // the view follows through its event handler
    EXPECT_FALSE(v->last_relayout_full);
    // The units after the change are the same records, moved by one.
    EXPECT_EQ(Child(LineAt(v, v->layout->children->count - 1), 0), last_unit);
    EXPECT_EQ(last_unit->first, last_first + 1);
    // A change beyond the text falls back to the full layout.
    TextChange beyond{1, t->length + 5, 1, 0};
    txt_ViewTextChanged(v, &beyond, 0);
    EXPECT_TRUE(v->last_relayout_full);
    txt_ViewFree(v);
    txt_Free(t);
}
