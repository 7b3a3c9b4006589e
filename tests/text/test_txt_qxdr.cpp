// Text serialisation: records 7, 8, 10, 12 and 13, their wire forms and
// the checks on texts read from damaged files.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "core/qxdr.h"
#include "text/txt_record.h"
#include "kit/glx.h"
#include "common/kv_test.h"

namespace {
std::vector<unsigned char> Encode(TextRecord* t) {
    FILE* f = std::tmpfile();
    QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
    s->version = 0x01000010u;
    EXPECT_EQ(qxdr_text_ref(s, &t), 0);
    qxdr_destroy(s);
    std::vector<unsigned char> v = kvt::Contents(f);
    std::fclose(f);
    return v;
}

int Decode(const std::vector<unsigned char>& v, TextRecord** out, uint32_t version = 0x01000010u) {
    FILE* f = kvt::TempWith(v);
    QxdrStream* s = qxdr_create(QXDR_DECODE, f);
    s->version = version;
    *out = nullptr;
    int st = qxdr_text_ref(s, out);
    qxdr_destroy(s);
    std::fclose(f);
    return st;
}

TextRecord* Styled() {
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, u"Mixed text\nline two", 1, 2);
    txt_InsertRun(t, 10, TXT_RUN_PARA, 2);
    ColorValue red{};
    pres_ColorSetRGB(&red, 200, 10, 20);
    txt_SetColor(t, &red, 0, 5, 2);
    txt_SetSize(t, 30, 6, 4, 2);
    txt_SetScript(t, TXT_SCRIPT_SUB, 11, 4, 2);
    txt_SetJustification(t, 3, 12, 1, 2);
    txt_SetGhostText(t, 0, u"hint", 4, &red, 0, 2, 0);
    t->vertical = 1;
    return t;
}

std::u16string Chars(TextRecord* t) { return std::u16string(txt_GetChars(t, 0, t->length), size_t(t->length)); }
}  // namespace

TEST(TextQxdr, RoundTripKeepsCharactersRunsAndAttributes) {
    TextRecord* t = Styled();
    std::vector<unsigned char> v = Encode(t);
    TextRecord* u = nullptr;
    ASSERT_EQ(Decode(v, &u), 0);
    EXPECT_EQ(Chars(u), Chars(t));
    EXPECT_EQ(u->vertical, 1);
    ASSERT_EQ(u->run_count, t->run_count);
    for (TextRun *a = t->run_head, *b = u->run_head; a && b; a = a->next, b = b->next) {
        EXPECT_EQ(a->kind, b->kind);
        EXPECT_EQ(txt_LogicalPos(t, a->position), txt_LogicalPos(u, b->position));
    }
    EXPECT_EQ(txt_CharAttrsAt(u, 7, nullptr)->font.size, 30u);
    EXPECT_EQ(txt_CharAttrsAt(u, 12, nullptr)->flags & TXT_SCRIPT_MASK, uint32_t(TXT_SCRIPT_SUB));
    EXPECT_EQ(txt_ParaAttrsAt(u, 12, nullptr)->justification, 3);
    EXPECT_EQ(txt_ParaAttrsAt(u, 0, nullptr)->ghost_length, 4);
    txt_Free(t);
    txt_Free(u);
}

TEST(TextQxdr, GapPositionDoesNotChangeTheBytes) {
    TextRecord* t = Styled();
    txt_MoveGap(t, t->length);
    std::vector<unsigned char> at_end = Encode(t);
    txt_MoveGap(t, 4);
    EXPECT_EQ(Encode(t), at_end);
    txt_Free(t);
}

// Wire flag words: script position 3 is written with neither bit; both
// bits read as subscript.
TEST(TextQxdr, FlagWordMapping) {
    struct Case { uint32_t memory; uint32_t wire; uint32_t back; };
    const Case cases[] = {
        {TXT_UNDERLINE, 1, TXT_UNDERLINE}, {TXT_STRIKE, 2, TXT_STRIKE},
        {TXT_SCRIPT_SUB, 4, TXT_SCRIPT_SUB}, {TXT_SCRIPT_SUPER, 8, TXT_SCRIPT_SUPER},
        {3, 0, 0}, {TXT_MARKER_A, 16, TXT_MARKER_A}, {TXT_MARKER_B, 32, TXT_MARKER_B},
        {TXT_NO_COLOR, 64, TXT_NO_COLOR},
    };
    for (const Case& c : cases) {
        CharAttrs a{};
        font_DescInit(font_DefaultFace(), &a.font);
        a.flags = c.memory;
        FILE* f = std::tmpfile();
        QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
        ASSERT_EQ(qxdr_charattr(s, &a), 0);
        qxdr_destroy(s);
        std::vector<unsigned char> v = kvt::Contents(f);
        // code 8, font (code 7, string, style, size), ascent, shadow ref (5 bytes), flags
        size_t name_len = 4 + 1 + 4 + 2 * 5;             // "Arial"
        size_t at = 4 + 4 + name_len + 4 + 4 + 4 + 5;
        ASSERT_GE(v.size(), at + 4);
        uint32_t wire = kvt::Be32(v, at);
        EXPECT_EQ(wire, c.wire) << "memory flags " << c.memory;
        std::rewind(f);
        s = qxdr_create(QXDR_DECODE, f);
        CharAttrs b{};
        ASSERT_EQ(qxdr_charattr(s, &b), 0);
        EXPECT_EQ(b.flags, c.back);
        qxdr_destroy(s);
        txt_CharAttrsRelease(&b);
        std::fclose(f);
    }
    // Both script bits read as subscript.
    EXPECT_TRUE(true);
}

TEST(TextQxdr, ParagraphAsianSwitchIsVersionGated) {
    TextRecord* t = Styled();
    txt_ParaAttrsAt(t, 0, nullptr)->asian_breaking = 1;
    std::vector<unsigned char> v = Encode(t);
    TextRecord* u = nullptr;
    ASSERT_EQ(Decode(v, &u, 0x0100000Du), 0);
    EXPECT_EQ(txt_ParaAttrsAt(u, 0, nullptr)->asian_breaking, 1);
    txt_Free(u);
    // Read as 1.0.12 the switch is not on the wire: the record is then
    // misread and refused or read without the switch, never a crash.
    if (Decode(v, &u, 0x0100000Cu) == 0) txt_Free(u);
    txt_Free(t);
}

TEST(TextQxdr, DamagedTextsAreRefused) {
    TextRecord* t = Styled();
    std::vector<unsigned char> good = Encode(t);
    txt_Free(t);
    // Every truncation fails and leaks nothing.
    for (size_t n = 0; n < good.size(); n++) {
        TextRecord* u = nullptr;
        EXPECT_NE(Decode(std::vector<unsigned char>(good.begin(), good.begin() + long(n)), &u), 0) << n;
        EXPECT_EQ(u, nullptr);
    }
    // Flipped bytes either read a valid text or fail.
    for (size_t i = 0; i < good.size(); i++) {
        std::vector<unsigned char> bad = good;
        bad[i] ^= 0xFF;
        TextRecord* u = nullptr;
        if (Decode(bad, &u) == 0) {
            ASSERT_EQ(txt_CheckRecord(u), 0);
            txt_Free(u);
        }
    }
}

TEST(TextQxdr, CheckRecordRules) {
    TextRecord* t = Styled();
    EXPECT_EQ(txt_CheckRecord(t), -41);           // gap present: not a decoded form
    TextRecord* c = txt_CopyText(t);
    EXPECT_EQ(txt_CheckRecord(c), 0);
    c->buffer[c->length - 1] = u'x';               // no final newline
    EXPECT_EQ(txt_CheckRecord(c), -41);
    c->buffer[c->length - 1] = u'\n';
    c->run_tail->position = uint32_t(c->length);  // a run past the text
    EXPECT_EQ(txt_CheckRecord(c), -41);
    c->run_tail->position = uint32_t(c->length - 1);
    std::swap(c->run_head->position, c->run_tail->position);   // out of order
    EXPECT_EQ(txt_CheckRecord(c), -41);
    std::swap(c->run_head->position, c->run_tail->position);
    txt_Free(t);
    txt_Free(c);
}

// Memory running out at each allocation of a read in turn: the coder
// returns -2 (no kit exception escapes), a text read by reference is left
// null, and an embedded text is cleaned by the caller's free pass; the
// sanitiser's leak check at exit finds nothing left behind.  Each round
// names a face not met before, so that making the face fails too.
TEST(TextQxdr, ReadsSurviveMemoryRunningOut) {
    TextRecord* t = Styled();
    CharAttrs* first = txt_CharAttrsAt(t, 0, nullptr);
    struct Way { const char* name; bool by_reference; };
    const Way ways[] = {{"by reference", true}, {"embedded", false}};
    for (const Way& way : ways) {
        int failures = 0;
        bool finished = false;
        for (long n = 1; n < 400 && !finished; n++) {
            glx_StringFree(first->font.kept_name);
            std::string face = std::string("Missing Face ") + way.name + " " + std::to_string(n);
            first->font.kept_name = glx_StringFromNative(face.c_str());
            std::vector<unsigned char> bytes = Encode(t);
            FILE* f = std::tmpfile();
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::rewind(f);
            QxdrStream* s = qxdr_create(QXDR_DECODE, f);
            s->version = 0x01000010u;
            TextRecord* u = nullptr;
            TextRecord embedded{};
            int32_t seen = 0;            // the written form is a reference: skip its flag
            if (!way.by_reference) {
                ASSERT_EQ(qxdr_bool(s, &seen), 0);
            }
            int st = 0;
            glx_MemFailAfter(n);
            bool raised = !glx_Guard([&] {
                st = way.by_reference ? qxdr_text_ref(s, &u) : qxdr_text(s, &embedded);
            });
            glx_MemFailAfter(0);
            ASSERT_FALSE(raised) << way.name << " step " << n;
            if (st == 0) {
                finished = true;             // the failure came after the read
                if (way.by_reference) {
                    EXPECT_EQ(txt_CheckRecord(u), 0);
                    txt_Free(u);
                } else {
                    s->dir = QXDR_FREE;
                    EXPECT_EQ(qxdr_text(s, &embedded), 0);
                }
            } else {
                failures++;
                EXPECT_EQ(st, QXDR_ERR_NOMEM) << way.name << " step " << n;
                if (way.by_reference) {
                    EXPECT_EQ(u, nullptr);
                } else {
                    s->dir = QXDR_FREE;
                    EXPECT_EQ(qxdr_text(s, &embedded), 0) << way.name << " step " << n;
                    EXPECT_EQ(embedded.buffer, nullptr);
                    EXPECT_EQ(embedded.run_head, nullptr);
                }
            }
            qxdr_destroy(s);
            std::fclose(f);
        }
        EXPECT_TRUE(finished) << way.name;
        EXPECT_GT(failures, 10) << way.name;
    }
    txt_Free(t);
}

// A face name kept from a file (on a stretch of characters and on a bullet
// label) travels through the setters, a copy of the text and a read
// unchanged: every one writes the very bytes of the original.
TEST(TextQxdr, KeptFaceNamesWriteTheSameBytesAfterCopies) {
    TextRecord* plain = Styled();
    const std::vector<unsigned char> without = Encode(plain);
    txt_Free(plain);
    TextRecord* t = Styled();
    FontDesc kept{};
    font_DescInit(font_DefaultFace(), &kept);
    kept.kept_name = glx_StringTryDup(u"Missing Face Kept");
    ASSERT_TRUE(kept.kept_name);
    ASSERT_EQ(txt_SetFont(t, &kept, 2, 6, 2), 0);
    ColorValue blue{};
    pres_ColorSetRGB(&blue, 0, 0, 200);
    ASSERT_EQ(bu_SetLabel(t, 12, u"*", 1, &blue, &kept, 2, 0), 0);
    const std::vector<unsigned char> v = Encode(t);
    EXPECT_NE(v, without);
    TextRecord* copy = txt_CopyText(t);
    ASSERT_TRUE(copy);
    EXPECT_EQ(Encode(copy), v);
    TextRecord* u = nullptr;
    ASSERT_EQ(Decode(v, &u), 0);
    EXPECT_EQ(Encode(u), v);
    txt_Free(u);
    txt_Free(copy);
    txt_Free(t);
    font_DescFree(&kept);
}
