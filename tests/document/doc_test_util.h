// Helpers of the document tests: building a presentation with several
// scenes, mixed text attributes, bullets and masters, and comparing two
// presentations field by field.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_color.h"
#include "document/ft_path.h"
#include "common/kv_test.h"

using kvt::Be32;
using kvt::PutBe32;
using kvt::TempWith;

// Copies the full stored length, including the final character that SetText leaves in place. The
// length is explicit, so no terminator is searched for.
inline std::u16string TextOf(TextRecord* t) {
    return std::u16string(txt_GetChars(t, 0, t->length), size_t(t->length));
}

// The last character of a record is kept: a length of 1 means there is nothing to delete, and a
// longer text loses length - 1 characters from position 0. The new text then goes in ahead of that
// last character. The converted string k is released here.
inline void SetText(TextRecord* t, const char* s) {
    if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    GlxChar* k = glx_StringFromNative(s);
    txt_InsertString(t, 0, k, 1, 2);
    glx_StringFree(k);
}

// A failed ASSERT in this and the other helpers returns from that helper only, so the calling test
// goes on; a failed EXPECT just records the difference.
inline void ExpectSameChar(const CharAttrs* a, const CharAttrs* b) {
    EXPECT_EQ(a->flags, b->flags);
    EXPECT_EQ(a->font.size, b->font.size);
    EXPECT_EQ(a->font.style, b->font.style);
    EXPECT_EQ(a->font.face, b->font.face);
    EXPECT_EQ(a->ascent, b->ascent);
    // A run flagged as having no colour may differ in its colour field without failing. The flags
    // themselves were compared above.
    if (!(a->flags & TXT_NO_COLOR)) {
        EXPECT_EQ(a->color.kind, b->color.kind);
        // The kind decides which part of the colour counts: the index for CLR_INDEX, otherwise the
        // four bytes. The braces keep the else attached to this if, because the test macro expands
        // to an if and else of its own.
        if (a->color.kind == CLR_INDEX) { EXPECT_EQ(a->color.index, b->color.index); }
        else EXPECT_EQ(0, std::memcmp(a->color.c.bytes, b->color.c.bytes, 4));
    }
    // Both shadows must be present or both absent; stopping here keeps the next lines from reading
    // through a null b->shadow.
    ASSERT_EQ(a->shadow == nullptr, b->shadow == nullptr);
    if (a->shadow) {
        EXPECT_EQ(a->shadow->dx, b->shadow->dx);
        EXPECT_EQ(a->shadow->dy, b->shadow->dy);
    }
}

inline void ExpectSamePara(const ParaAttrs* a, const ParaAttrs* b) {
    EXPECT_EQ(a->left_indent, b->left_indent);
    EXPECT_EQ(a->first_indent, b->first_indent);
    EXPECT_EQ(a->bullet_tab, b->bullet_tab);
    EXPECT_EQ(a->level, b->level);
    EXPECT_EQ(a->justification, b->justification);
    EXPECT_EQ(a->asian_breaking, b->asian_breaking);
    ASSERT_EQ(a->ghost != nullptr, b->ghost != nullptr);
    if (a->ghost) {
        EXPECT_EQ(a->ghost_length, b->ghost_length);
        // Each string is built with its own length, so a length mismatch shows as a difference and
        // neither side is read with the other's length.
        EXPECT_EQ(std::u16string(a->ghost, size_t(a->ghost_length)),
                  std::u16string(b->ghost, size_t(b->ghost_length)));
    }
    ASSERT_EQ(a->label != nullptr, b->label != nullptr);
    if (a->label) {
        // The string comparison covers the label length too, so that needs no check of its own.
        EXPECT_EQ(std::u16string(a->label, size_t(a->label_length)),
                  std::u16string(b->label, size_t(b->label_length)));
    }
}

inline void ExpectSameText(TextRecord* a, TextRecord* b) {
    // A null record on either side stops the comparison, which lets callers pass pointers without
    // testing them.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(TextOf(a), TextOf(b));
    EXPECT_EQ(a->vertical, b->vertical);
    // The run counts must agree before the two lists are walked side by side, or the walk would
    // end early at the shorter list and hide the rest.
    ASSERT_EQ(a->run_count, b->run_count);
    TextRun* x = a->run_head;
    TextRun* y = b->run_head;
    for (; x && y; x = x->next, y = y->next) {
        EXPECT_EQ(x->kind, y->kind);
        // Positions are converted with each record's own txt_LogicalPos, so the raw values may
        // differ as long as they mean the same place in the text.
        EXPECT_EQ(txt_LogicalPos(a, x->position), txt_LogicalPos(b, y->position));
        // attrs is untyped and the run kind tells what it points to. For kinds other than
        // character and paragraph, only the kind and position are compared.
        if (x->kind == TXT_RUN_CHAR)
            ExpectSameChar(static_cast<CharAttrs*>(x->attrs), static_cast<CharAttrs*>(y->attrs));
        else if (x->kind == TXT_RUN_PARA)
            ExpectSamePara(static_cast<ParaAttrs*>(x->attrs), static_cast<ParaAttrs*>(y->attrs));
    }
}

inline void ExpectSameScene(Scene* a, Scene* b) {
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->id, b->id);
    EXPECT_EQ(a->number, b->number);
    // Labels are optional: both scenes need one or neither, and the text is compared only when
    // present.
    ASSERT_EQ(a->label != nullptr, b->label != nullptr);
    if (a->label) { EXPECT_EQ(glx_StringCompare(a->label, b->label), 0); }
    ExpectSameText(a->title, b->title);
    ExpectSameText(a->subtitle, b->subtitle);
    ExpectSameText(a->footer, b->footer);
    EXPECT_EQ(a->draw_effect, b->draw_effect);
    EXPECT_EQ(a->erase_effect, b->erase_effect);
    EXPECT_EQ(a->slide_time, b->slide_time);
    EXPECT_EQ(a->object_action, b->object_action);
    // Equal counts are required first, because the loop below stops at the end of the shorter
    // list.
    ASSERT_EQ(a->charts->count, b->charts->count);
    for (Ll2Node *m = a->charts->head, *n = b->charts->head; m && n; m = m->next, n = n->next) {
        auto* c = static_cast<SceneChart*>(m->data);
        auto* d = static_cast<SceneChart*>(n->data);
        EXPECT_EQ(c->kind, d->kind);
        // If c has a title and d has none, ExpectSameText reports the null.
        if (c->title) ExpectSameText(c->title, d->title);
        // content and body are untyped. They are read as a bullet list and a glyph table for this
        // kind alone; for others the kind and title are compared.
        if (c->kind == CHART_BULLETS) {
            auto* l1 = static_cast<Ll2List*>(c->content);
            auto* l2 = static_cast<Ll2List*>(d->content);
            ASSERT_EQ(l1->count, l2->count);
            for (Ll2Node *u = l1->head, *v = l2->head; u && v; u = u->next, v = v->next) {
                auto* b1 = static_cast<Bullet*>(u->data);
                auto* b2 = static_cast<Bullet*>(v->data);
                EXPECT_EQ(b1->level, b2->level);
                ExpectSameText(b1->text, b2->text);
            }
            ASSERT_EQ(c->body != nullptr, d->body != nullptr);
            if (c->body) {
                auto** g1 = static_cast<BulletGlyph**>(c->body);
                auto** g2 = static_cast<BulletGlyph**>(d->body);
                // The table is an array of GLYPH_LEVELS pointers in which a level may be null.
                // Both tables must have the same gaps, and a gap in both is skipped.
                for (int i = 0; i < GLYPH_LEVELS; i++) {
                    ASSERT_EQ(g1[i] != nullptr, g2[i] != nullptr);
                    if (!g1[i]) continue;
                    EXPECT_EQ(g1[i]->indent, g2[i]->indent);
                    EXPECT_EQ(g1[i]->spacing, g2[i]->spacing);
                    EXPECT_EQ(glx_StringCompare(g1[i]->chars, g2[i]->chars), 0);
                    EXPECT_EQ(g1[i]->font.size, g2[i]->font.size);
                }
            }
        }
    }
}

// A presentation of three scenes with labels, styled texts, a bullet
// chart with a glyph table, a description and show settings.
inline Presentation* BuildPresentation() {
    // The caller owns the result and has to destroy it. The values differ from scene to scene, so
    // a mixed-up order shows in a comparison.
    Presentation* p = pres_New();
    p->style->name = glx_StringFromNative("Corporate");
    p->file_description = glx_StringFromNative("Quarterly review");
    glx_StringFree(p->description);
    p->description = glx_StringFromNative("Numbers and plans");
    p->show_loop = 1;
    p->show_start = 2;
    p->placeholders_hidden = 0;
    const char* titles[3] = {"Welcome", "Results of the year", "Plans"};
    for (int i = 0; i < 3; i++) {
        Scene* s = pres_SceneNew(p, 0);
        SetText(s->title, titles[i]);
        SetText(s->subtitle, "subtitle text");
        pres_InsertScene(s, p, i + 1, 0);
        s->slide_time = 3000 + i;
        s->draw_effect = uint32_t(i);
        // True for the second scene only, the one that also gets the mixed text and the bullets.
        s->object_action = i == 1;
        GlxChar* l = glx_StringFormatNative("label%d", i + 1);
        s->label = l;
    }
    // Scene numbers start at 1, so this is the scene made with i = 1, titled "Results of the
    // year".
    Scene* s2 = pres_SceneByNumber(p, 2);
    // Mixed attributes: a red underlined word, a bigger word, a shadow.
    ColorValue red{};
    pres_ColorSetRGB(&red, 255, 0, 0);
    // The last numbers before the final 0 are a start and a length. In "Results of the year", 0
    // and 7 cover "Results", 11 and 4 cover "the " with its space, and 16 and 3 cover "ear".
    txt_SetColor(s2->title, &red, 0, 7, 0);
    txt_SetUnderline(s2->title, 1, 0, 7, 0);
    txt_SetSize(s2->title, 48, 11, 4, 0);
    ShadowRecord sh{3, 4, {}};
    pres_ColorSetRGB(&sh.color, 1, 2, 3);
    txt_SetShadow(s2->title, &sh, 16, 3, 0);
    // Start 2 and length 3 in "subtitle text" raise the letters "bti", so the run begins and ends
    // inside a word.
    txt_SetScript(s2->subtitle, TXT_SCRIPT_SUPER, 2, 3, 0);
    // A bullet chart with three bullets and a glyph table.
    SceneChart* c = pres_ChartNew(CHART_BULLETS, 0);
    AddChartToSlide(p, c, s2, nullptr, 0);
    const char* items[3] = {"First point", "Second point", "Detail"};
    // Null puts the first bullet at the start; from then on each goes after the one before, which
    // keeps the order of items.
    Bullet* after = nullptr;
    for (int i = 0; i < 3; i++) {
        // Only the third bullet, "Detail", is at level 1, so the list has two levels.
        Bullet* b = pres_BulletNew(i == 2 ? 1 : 0);
        SetText(b->text, items[i]);
        pres_InsertBullet(p, b, c, after, 0);
        after = b;
    }
    // OutlinerCopyGlyphArray copies from chart to chart, so a temporary chart on the stack lends
    // it the default table. tmp doesn't own those glyphs and must not be destroyed like a real
    // chart.
    SceneChart tmp{};
    tmp.kind = CHART_BULLETS;
    tmp.body = pres_DefaultGlyphTable()->glyphs;
    OutlinerCopyGlyphArray(&tmp, c);
    // Comes last, after all the edits, so that the presentation is handed over as unmodified.
    pres_ClearModified(p);
    return p;
}

// Writes to a new temporary file and rewinds it.
inline FILE* WriteToTemp(Presentation* p, int* status = nullptr, uint32_t* bytes = nullptr) {
    // The temporary file disappears when closed, so the caller only needs fclose.
    FILE* f = std::tmpfile();
    int st = pres_WriteFile(f, p, bytes);
    if (status) *status = st;
    // Without the rewind a reader would start at the end of what was just written.
    std::rewind(f);
    return f;
}

// The whole content of an open file, which stays where it was.
inline std::vector<unsigned char> FileBytes(FILE* f) {
    long pos = std::ftell(f);
    std::vector<unsigned char> v = kvt::Contents(f);
    // Puts back the position saved above, so a test can look at the bytes between two reads of the
    // same file.
    std::fseek(f, pos, SEEK_SET);
    return v;
}
